// The file layer over the native create call: open with a flag word, test, create directories,
// delete, set times, seek, close, and the information queries of a handle. Every path goes
// through full_path and becomes a native name first. The access, share, disposition, option
// and attribute numbers are the native system's; the POSIX port maps them onto its own calls.
#pragma once

#include "base/errors.h"
#include "base/types.h"

// A handle of the system: 0 and all-ones mean no handle, and closing either does nothing.
using kv_handle_t = uintptr_t;
inline constexpr kv_handle_t handle_none = 0;
inline constexpr kv_handle_t handle_invalid = ~kv_handle_t(0);
constexpr bool handle_valid(kv_handle_t handle) {
    return handle != handle_none && handle != handle_invalid;
}

namespace file_access {
inline constexpr u32 read_data = 0x0001;   // list a directory
inline constexpr u32 write_data = 0x0002;  // add a file to a directory
inline constexpr u32 append_data = 0x0004;
inline constexpr u32 read_ea = 0x0008;
inline constexpr u32 write_ea = 0x0010;
inline constexpr u32 execute = 0x0020;
inline constexpr u32 read_attributes = 0x0080;
inline constexpr u32 write_attributes = 0x0100;
inline constexpr u32 delete_object = 0x00010000;
inline constexpr u32 read_control = 0x00020000;
inline constexpr u32 synchronize = 0x00100000;
}  // namespace file_access

namespace file_share {
inline constexpr u32 read = 1;
inline constexpr u32 write = 2;
inline constexpr u32 delete_object = 4;
inline constexpr u32 all = read | write | delete_object;
}  // namespace file_share

namespace file_disposition {
inline constexpr u32 supersede = 0;
inline constexpr u32 open = 1;          // open existing
inline constexpr u32 create = 2;        // create new
inline constexpr u32 open_if = 3;       // open or create
inline constexpr u32 overwrite = 4;     // truncate existing
inline constexpr u32 overwrite_if = 5;  // create or truncate
}  // namespace file_disposition

namespace file_option {
inline constexpr u32 directory_file = 0x00000001;
inline constexpr u32 no_intermediate_buffering = 0x00000008;
inline constexpr u32 synchronous_io_nonalert = 0x00000020;
inline constexpr u32 open_reparse_point = 0x00200000;
}  // namespace file_option

namespace file_attribute {
inline constexpr u32 readonly = 0x0001;
inline constexpr u32 hidden = 0x0002;
inline constexpr u32 system = 0x0004;
inline constexpr u32 directory = 0x0010;
inline constexpr u32 archive = 0x0020;
inline constexpr u32 normal = 0x0080;
inline constexpr u32 reparse_point = 0x0400;
}  // namespace file_attribute

namespace reparse_tag {
inline constexpr u32 mount_point = 0xA0000003;
inline constexpr u32 symbolic_link = 0xA000000C;
}  // namespace reparse_tag

// What the native create reports it did.
namespace create_action {
inline constexpr u32 superseded = 0;
inline constexpr u32 opened = 1;
inline constexpr u32 created = 2;
inline constexpr u32 overwritten = 3;
}  // namespace create_action

// Bits of the flag word of file_open.
namespace open_flag {
inline constexpr u32 read = 0x002;
inline constexpr u32 write_attributes = 0x004;
inline constexpr u32 write = 0x008;
inline constexpr u32 deny_write = 0x020;
inline constexpr u32 share_write = 0x040;
inline constexpr u32 create = 0x080;
inline constexpr u32 truncate = 0x100;
inline constexpr u32 no_buffering = 0x200;
inline constexpr u32 asynchronous = 0x400;
inline constexpr u32 execute = 0x800;
inline constexpr u32 reparse_point = 0x1000;
}  // namespace open_flag

// Information classes and their records, laid out as the native system lays them out.
namespace file_info_class {
inline constexpr u32 basic = 4;
inline constexpr u32 standard = 5;
inline constexpr u32 disposition = 13;
inline constexpr u32 attribute_tag = 35;
}  // namespace file_info_class

namespace volume_info_class {
inline constexpr u32 device = 4;
}

// A time of 0 leaves it unchanged; all-ones also keeps the file system from updating it for
// the rest of the handle's life. Attributes 0 leave them unchanged.
struct file_basic_info_t {
    u64 creation_time;
    u64 last_access_time;
    u64 last_write_time;
    u64 change_time;
    u32 attributes;
    u32 reserved;
};
static_assert(sizeof(file_basic_info_t) == 40);

struct file_standard_info_t {
    u64 allocation_size;
    u64 end_of_file;
    u32 links;
    u8 delete_pending;
    u8 directory;
    u16 reserved;
};
static_assert(sizeof(file_standard_info_t) == 24);

struct file_disposition_info_t {
    u8 delete_file;
};

struct file_attribute_tag_info_t {
    u32 attributes;
    u32 reparse_tag;
};

namespace device_type {
inline constexpr u32 disk = 0x07;
inline constexpr u32 named_pipe = 0x11;
inline constexpr u32 unknown = 0x22;
inline constexpr u32 console = 0x50;
}  // namespace device_type

struct fs_device_info_t {
    u32 device_type;
    u32 characteristics;
};

// The native create: `handle` receives the handle or handle_invalid; `action` (optional) what
// was done. The path is made full and native first (123 when that fails, 14 without memory).
err_t nt_create(const char16_t* path, u32 access, u32 share, u32 attributes, u32 disposition,
                u32 options, kv_handle_t* handle, u32* action);

// Opens a file with a flag word of open_flag bits; with a null `handle` the file is closed at
// once. 14 for a null path, 123 for an empty one.
err_t file_open(kv_handle_t* handle, const char16_t* path, u32 flags);
// 0 when the path exists; `is_directory` (optional) is false whenever the answer is unknown.
err_t path_stat(const char16_t* path, bool* is_directory);
err_t create_directory(const char16_t* path);
// Creates the missing directories of path, outermost first. 80 when a file stands where the
// directory should be; 14 or 87 when no full path can be formed.
err_t create_directory_tree(const char16_t* path);
// Deletes a file, an empty directory or a link itself (never its target).
err_t delete_path(const char16_t* path);
// Renames a file, replacing a file of the target name in one step, so that the target always
// names either the old file or the whole new one. Both paths must lie on the same volume (17
// otherwise).
err_t file_rename(const char16_t* from, const char16_t* to);
err_t set_create_time(kv_handle_t handle, u64 time);
err_t set_write_time(kv_handle_t handle, u64 time);
err_t file_seek(kv_handle_t handle, u64 offset);
void handle_close(kv_handle_t handle);
// Same access, not inheritable; 6 for no handle.
err_t handle_duplicate(kv_handle_t* duplicate, kv_handle_t handle);

// The information queries of a handle; 6 for no handle.
err_t file_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size);
err_t file_set_info(kv_handle_t handle, u32 info_class, const void* record, u32 size);
err_t volume_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size);
err_t object_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size);

// A calendar time (UTC) as a count of 100 ns since 1601; 0 when the fields are not a valid date.
u64 filetime_from_fields(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second,
                         u32 milliseconds);
