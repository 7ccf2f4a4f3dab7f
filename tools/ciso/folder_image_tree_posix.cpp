// The folder tree of a folder image: a walk with lstat and opendir that refuses what the image
// could not carry faithfully, instead of leaving it out. The launcher knows no links, so a link
// becomes a copy of what it points to; that is bounded by refusing links that leave the folder
// or lead back into a folder that holds them (the walk keeps the folders it is inside by device
// and inode). Identical copies cost nothing once the image shares their data.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "base/str.h"
#include "base/utf.h"
#include "image/sha256.h"
#include "tools/ciso/folder_image_tree.h"

namespace {

// The start of an ELF file: programs and libraries of Linux and other systems.
constexpr char elf_magic[] = {'\x7f', 'E', 'L', 'F'};

// The most file_digest reads at once, 1 MiB; folder_tree_share sizes its one buffer by it.
constexpr u32 hash_chunk = 1 << 20;
constexpr u32 max_code_point = 0x10FFFF;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// A path that is not text, with every byte outside printable ASCII as \xNN.
std::string escaped(const std::string& path) {
    std::string out;
    // Unsigned, so that byte 0xE9 prints as \xE9; a negative char would widen to FFFFFFE9. The
    // five bytes of `code` hold the backslash, the x, two digits and the terminator.
    for (unsigned char c : path) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        }
    }
    return out;
}

std::string system_reason(int error) { return std::string(" (") + std::strerror(error) + ")"; }

err_t refuse(std::string* problem, std::string text) {
    *problem = std::move(text);
    return err::general_failure;
}

// Permission errors keep a code of their own, the rest become general_failure; the text carries
// the system's reason either way.
err_t refuse_errno(std::string* problem, const std::string& what, int error) {
    *problem = what + system_reason(error);
    return error == EACCES || error == EPERM ? err::access_denied : err::general_failure;
}

// decode_cp moves `at` on through the name, and one bad sequence, a value above the Unicode range
// or a zero character refuses it.
bool valid_utf8(const std::string& name) {
    const u32 size = u32(name.size());
    for (u32 at = 0; at < size;) {
        const u32 cp = str::decode_cp(name.data(), size, &at);
        if (cp == str::bad_cp || cp > max_code_point || cp == 0) return false;
    }
    return true;
}

// Given a null buffer, realpath allocates its result with malloc, hence the free deleter. The
// result is absolute and holds no links, which inside() depends on.
std::string real_path(const std::string& path, int* error) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), std::free);
    *error = real ? 0 : errno;
    return real ? std::string(real.get()) : std::string();
}

// Compares text, so both paths must come from real_path. The separator check keeps siblings out:
// for root "/data/app", "/data/app2/x" has '2' and not '/' at index 9. Root "/" already ends in
// its separator and would fail that check, so it is answered first.
bool inside(const std::string& root, const std::string& path) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Serves messages only. readlink writes no terminator, so its returned length cuts the string; a
// failure gives an empty text.
std::string link_text(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    target.resize(length < 0 ? 0 : size_t(length));
    return target;
}

void take_facts(FolderEntry* entry, const struct stat& facts) {
    entry->directory = S_ISDIR(facts.st_mode);
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100755
    // becomes 0755.
    entry->mode = u32(facts.st_mode & 07777);
    entry->uid = u32(facts.st_uid);
    entry->gid = u32(facts.st_gid);
    entry->access_time = i64(facts.st_atime);
    entry->change_time = i64(facts.st_ctime);
    entry->write_time = i64(facts.st_mtime);
    entry->size = entry->directory ? 0 : u64(facts.st_size);
    entry->device = u64(facts.st_dev);
    entry->inode = u64(facts.st_ino);
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

// A depth-first walk that appends to the caller's list: child() checks one name and appends its
// entry, then calls folder() when it is a directory, which calls child() for each name inside. An
// entry is appended before its children, so a `parent` index points to an earlier entry. The first
// refusal ends the whole walk and leaves the entries read so far in the list.
class Walk {
public:
    Walk(std::string root, std::vector<FolderEntry>* entries, std::string* problem)
        : root_(std::move(root)), entries_(*entries), problem_(*problem) {}

    err_t folder(u32 index) {
        const FolderEntry here = entries_[index];
        const std::string shown = here.path.empty() ? std::string(".") : here.path;
        const std::string unreadable = "cannot read the folder " + quoted(shown);
        std::unique_ptr<DIR, CloseDir> dir(opendir(here.source.c_str()));
        if (!dir) return refuse_errno(&problem_, unreadable, errno);
        std::vector<std::string> names;
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each call, since handling a name may set it.
        errno = 0;
        while (const dirent* item = readdir(dir.get())) {
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
                names.emplace_back(item->d_name);
            errno = 0;
        }
        if (errno != 0) return refuse_errno(&problem_, unreadable, errno);
        // Closed before the walk goes down, so that deep nesting does not hold one open descriptor
        // per level.
        dir.reset();
        // readdir gives names in no set order; sorting by bytes makes the walk, and the indices it
        // hands out, repeatable. "Zeta" comes before "alpha".
        std::sort(names.begin(), names.end());

        // Pushed before the children are looked at, so a link to this very folder is refused too.
        // It is popped afterwards, so a later link to a finished sibling folder is allowed.
        ancestors_.emplace_back(here.device, here.inode);
        for (const std::string& name : names)
            if (err_t e = child(index, name)) return e;
        ancestors_.pop_back();
        return err::success;
    }

private:
    err_t child(u32 parent, const std::string& name) {
        // Valid only until the push_back below, which may move the entries; everything needed from
        // it is read before that.
        const FolderEntry& up = entries_[parent];
        FolderEntry entry{};
        entry.name = name;
        entry.path = up.path.empty() ? name : up.path + "/" + name;
        entry.source = up.source + "/" + name;
        entry.parent = parent;
        if (!valid_utf8(name))
            return refuse(&problem_, "the name of " + quoted(escaped(entry.path)) +
                                         " is not UTF-8 text, which the image's names are");
        // Counts bytes, not characters: 207 pass, while 104 two-byte letters make 208 and are
        // refused.
        if (name.size() > folder_name_max_bytes)
            return refuse(&problem_, "the name of " + quoted(entry.path) + " is longer than " +
                                         std::to_string(folder_name_max_bytes) +
                                         " bytes, which the image cannot keep");
        struct stat facts;
        // lstat reports a link as a link; stat would hide it, and the checks in follow() would be
        // skipped.
        if (lstat(entry.source.c_str(), &facts) != 0)
            return refuse_errno(&problem_, "cannot read " + quoted(entry.path), errno);
        if (S_ISLNK(facts.st_mode)) {
            // Replaces `facts` with the target's, so the type check and take_facts below see the
            // target, while name and path stay the link's own.
            if (err_t e = follow(&entry, &facts)) return e;
        }
        if (!S_ISDIR(facts.st_mode) && !S_ISREG(facts.st_mode))
            return refuse(&problem_, quoted(entry.path) +
                                         " is not a file, folder or symbolic link; the image "
                                         "holds nothing else");
        take_facts(&entry, facts);
        const u32 index = u32(entries_.size());
        entry.same_as = index;
        if (!entry.directory) {
            // Opening shows now that the file can be read, before any image is built. The type
            // check above comes first, as opening a pipe could block.
            const int file = open(entry.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (file < 0)
                return refuse_errno(&problem_, "cannot read " + quoted(entry.path), errno);
            char start[sizeof elf_magic] = {};
            const ssize_t got = read(file, start, sizeof start);
            // Saved before close, which may change errno.
            const int error = errno;
            close(file);
            if (got < 0) return refuse_errno(&problem_, "cannot read " + quoted(entry.path), error);
            // A file shorter than four bytes, an empty one included, does not count as ELF.
            entry.elf =
                got == ssize_t(sizeof start) && std::memcmp(start, elf_magic, sizeof start) == 0;
        }
        entries_.push_back(std::move(entry));
        // `entry` has been moved from, so the list is asked. For a linked folder the children's
        // source lies below the target: with "docs" linked to /r/manual, the path "docs/a.txt" is
        // read from /r/manual/a.txt.
        return entries_[index].directory ? folder(index) : err::success;
    }

    // A link is replaced by what it points to, inside the folder and not above itself.
    err_t follow(FolderEntry* entry, struct stat* facts) {
        const std::string link =
            quoted(entry->path) + " (a symbolic link to " + quoted(link_text(entry->source)) + ")";
        int error = 0;
        const std::string target = real_path(entry->source, &error);
        if (error == ELOOP) return refuse(&problem_, link + " is a loop of links");
        if (error == ENOENT || error == ENOTDIR)
            return refuse(&problem_, link + " points to nothing");
        if (error != 0) return refuse_errno(&problem_, "cannot follow " + link, error);
        // Both paths are resolved, so comparing text is enough: a link that passes through another
        // link is judged by where it ends.
        if (!inside(root_, target))
            return refuse(&problem_, link +
                                         " points out of the folder; copy what it points "
                                         "to into the folder instead");
        if (stat(target.c_str(), facts) != 0)
            return refuse_errno(&problem_, "cannot read " + link, errno);
        // Compared by device and inode, with the folders entered through links among the
        // ancestors. If a/x links to b and b/y links to a, the walk through a/x stops at y,
        // because a is still open above it.
        if (S_ISDIR(facts->st_mode) &&
            std::find(ancestors_.begin(), ancestors_.end(),
                      std::make_pair(u64(facts->st_dev), u64(facts->st_ino))) != ancestors_.end())
            return refuse(&problem_, link + " leads back to a folder that holds it");
        entry->source = target;
        return err::success;
    }

    const std::string root_;
    std::vector<FolderEntry>& entries_;
    std::string& problem_;
    std::vector<std::pair<u64, u64>> ancestors_;
};

// `buffer` must not be empty: read would return 0 at once, and all files would get the digest of
// no data.
err_t file_digest(const FolderEntry& entry, std::vector<u8>* buffer, u8* digest,
                  std::string* problem) {
    const int file = open(entry.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file < 0) return refuse_errno(problem, "cannot read " + quoted(entry.path), errno);
    Sha256 sha;
    sha256_init(sha);
    for (;;) {
        const ssize_t got = read(file, buffer->data(), buffer->size());
        // A signal cut the read short before any data came; it is repeated and not reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            close(file);
            return refuse_errno(problem, "cannot read " + quoted(entry.path), error);
        }
        if (got == 0) break;
        sha256_update(sha, buffer->data(), size_t(got));
    }
    close(file);
    sha256_finish(sha, digest);
    return err::success;
}

// The extension of a name: behind its last dot, none for a name that only starts with one.
std::string_view extension(const std::string& name) {
    // "a.tar.gz" gives "gz", ".profile" and "README" give nothing. The view points into `name`,
    // which must outlive it.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string_view()
                                                : std::string_view(name).substr(dot + 1);
}

int compare_ascii_ci(std::string_view a, std::string_view b) {
    return str::compare_ascii_ci(a.data(), u32(a.size()), b.data(), u32(b.size()));
}

}  // namespace

err_t folder_tree_read(const std::string& folder, std::vector<FolderEntry>* out,
                       std::string* problem) {
    out->clear();
    int error = 0;
    // The folder itself may be given through a link; from here on its resolved path is used, the
    // form inside() needs.
    const std::string root = real_path(folder, &error);
    if (error != 0) return refuse_errno(problem, "cannot read the folder", error);
    struct stat facts;
    if (stat(root.c_str(), &facts) != 0)
        return refuse_errno(problem, "cannot read the folder", errno);
    if (!S_ISDIR(facts.st_mode)) return refuse(problem, "not a folder");
    // Zeroed, so the root has parent 0, itself, and an empty path, by which child() knows not to
    // put a separator before names at the top.
    FolderEntry top{};
    top.source = root;
    take_facts(&top, facts);
    out->push_back(std::move(top));
    return Walk(root, out, problem).folder(0);
}

err_t folder_tree_share(std::vector<FolderEntry>* entries, std::string* problem) {
    std::vector<FolderEntry>& all = *entries;
    // The same file twice: no need to read it.
    std::map<std::pair<u64, u64>, u32> files;
    std::map<u64, std::vector<u32>> by_size;
    for (u32 i = 0; i < all.size(); ++i) {
        FolderEntry& entry = all[i];
        if (entry.directory) continue;
        // emplace keeps an existing element, so `first` holds the lowest index with this device
        // and inode. Only that one is hashed; later ones follow it.
        const auto [first, added] = files.emplace(std::make_pair(entry.device, entry.inode), i);
        entry.same_as = first->second;
        // Empty files have no data to share, so they stay out of the groups.
        if (added && entry.size > 0) by_size[entry.size].push_back(i);
    }
    std::vector<u8> buffer;
    std::map<std::array<u8, sha256_digest_size>, u32> by_digest;
    for (const auto& [size, group] : by_size) {
        // A size that occurs once cannot have a copy, so that file is not read.
        if (group.size() < 2) continue;
        if (buffer.empty()) buffer.resize(hash_chunk);
        by_digest.clear();
        for (u32 i : group) {
            std::array<u8, sha256_digest_size> digest;
            if (err_t e = file_digest(all[i], &buffer, digest.data(), problem)) return e;
            // Indices in a group ascend, so the first with a digest is the earliest, and same_as
            // never points forward; the image builder needs that file's node made already. Should
            // 3 be a copy of 1 and 5 a hard link to 3, 5 still says 3 here, and the pass below
            // makes it 1.
            all[i].same_as = by_digest.emplace(digest, i).first->second;
        }
    }
    // Links to a file that is itself a copy point at its first one.
    for (FolderEntry& entry : all)
        if (!entry.directory) entry.same_as = all[entry.same_as].same_as;
    return err::success;
}

// Needs the final same_as values, so it runs after folder_tree_share.
void folder_tree_rank(std::vector<FolderEntry>* entries) {
    std::vector<FolderEntry>& all = *entries;
    std::vector<u32> order;
    for (u32 i = 0; i < all.size(); ++i)
        if (!all[i].directory && all[i].same_as == i) order.push_back(i);
    // Paths are unique, so no two files tie and the order is the same on each run. Of util.c, a.h
    // and main.c, the result is main.c, util.c, a.h: extension first, then name.
    std::sort(order.begin(), order.end(), [&](u32 a, u32 b) {
        const FolderEntry& x = all[a];
        const FolderEntry& y = all[b];
        if (x.elf != y.elf) return x.elf;
        if (x.elf) return a < b;  // the walk's order: a program's libraries lie together
        if (int c = compare_ascii_ci(extension(x.name), extension(y.name))) return c < 0;
        if (int c = compare_ascii_ci(x.name, y.name)) return c < 0;
        return x.path < y.path;
    });
    for (u32 place = 0; place < order.size(); ++place) all[order[place]].rank = place;
    for (FolderEntry& entry : all)
        if (!entry.directory) entry.rank = all[entry.same_as].rank;
}

i64 folder_tree_settle(std::vector<FolderEntry>* entries, std::optional<i64> epoch) {
    if (!epoch) {
        // Starting from 0 means that a folder whose times all lie before 1970 gets epoch 0.
        epoch = 0;
        for (const FolderEntry& entry : *entries) epoch = std::max(*epoch, entry.write_time);
    }
    for (FolderEntry& entry : *entries) {
        entry.write_time = std::min(entry.write_time, *epoch);
        // Must follow the clamp above. With epoch 1000, a write time of 1500 makes all three times
        // 1000, and one of 800 makes them 800 even if the access time was 2000.
        entry.access_time = entry.write_time;
        entry.change_time = entry.write_time;
        entry.uid = 0;
        entry.gid = 0;
    }
    return *epoch;
}
