/*
 * Takes the write bits off a file and later gives the owner's back; for effective user 0 it also
 * sets or clears the inode's immutable flag. Failures are swallowed, so the caller gets no sign of
 * them.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tests/extract/unwritable.h"

namespace {

namespace fs = std::filesystem;

void set_immutable(const fs::path& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
}

}  // namespace

void make_unwritable(const fs::path& path) {
    std::error_code error;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
    if (geteuid() == 0) set_immutable(path, true);
}

void make_writable(const fs::path& path) {
    // The flag goes first, since an immutable inode refuses the permission change that follows.
    if (geteuid() == 0) set_immutable(path, false);
    std::error_code error;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
}
