#include <sys/syscall.h>
#include <unistd.h>

#include "base/thread_id.h"

// gettid is a system call and the lock asks for the id on every acquire: ask once per thread.
u32 current_thread_id() {
    thread_local u32 id = 0;
    if (id == 0) id = u32(syscall(SYS_gettid));
    return id;
}
