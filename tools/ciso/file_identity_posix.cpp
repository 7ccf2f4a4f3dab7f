// File identity by stat(2): no read access is needed.
#include <sys/stat.h>

#include <cerrno>

#include "base/file_ops_posix.h"
#include "tools/ciso/file_identity.h"

// Turns the UTF-16 path into a POSIX one and takes stat's device and inode numbers; stat follows
// symbolic links, so a link and its target compare equal.
err_t file_identity(const char16_t* path, FileIdentity* out) {
    *out = {};
    kv_mp_c pool;
    char* name = nullptr;
    if (err_t e = posix_path(pool, path, &name)) return pool.failures > 0 ? err::out_of_memory : e;
    struct stat st;
    if (stat(name, &st) != 0) return error_from_errno(errno);
    *out = {u64(st.st_dev), u64(st.st_ino)};
    return err::success;
}
