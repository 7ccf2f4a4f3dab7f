// A small pool of worker threads that run functions handed to them. A worker that has finished
// its function waits, idle, for the next one; the pool stops when the thread shutdown begins
// (shared pin 5).
#pragma once

#include "base/threads.h"

// Runs fn(data) on an idle worker, or on a new one; false when no worker could be started, in
// which case fn is not run.
bool kvsync_run(kvsync_fn fn, void* data);
