#include <sys/syscall.h>
#include <unistd.h>

#include "base/thread_id.h"

u32 current_thread_id() { return u32(syscall(SYS_gettid)); }
