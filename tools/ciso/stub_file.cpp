#include "tools/ciso/stub_file.h"

#include "base/handle_owner.h"
#include "image/host_placement.h"
#include "image/image_file.h"

namespace {

constexpr char16_t stub_name[] = u"launcher.exe";
constexpr const char16_t* installed_stub_components[] = {u"share", u"ciso", stub_name};

// Reuses the separator the path already has, so "C:\tools" is continued with a backslash; a path
// without one gets a slash.
char16_t separator_of(const std::u16string& path, size_t separator_at) {
    return separator_at == path.npos ? u'/' : path[separator_at];
}

err_t read_front(kv_handle_t file, u64 length, std::vector<u8>* out) {
    // The read below takes a 32-bit length, so the limit is tested before the narrowing and before
    // any memory is requested.
    if (length > 0xFFFFFFFFu) return err::file_too_large;
    std::vector<u8> bytes(length);
    if (length != 0)
        if (err_t e = image_file_read_at(file, 0, bytes.data(), u32(length))) return e;
    *out = std::move(bytes);
    return err::success;
}

}  // namespace

err_t stub_file_read(const std::u16string& path, std::vector<u8>* out) {
    out->clear();
    handle_owner_t file;
    if (err_t e = file_open(file.out(), path.c_str(), open_flag::read)) return e;
    u64 size = 0;
    if (err_t e = image_file_size(file.get(), &size)) return e;
    return read_front(file.get(), size, out);
}

err_t launcher_head_read(const std::u16string& path, std::vector<u8>* out) {
    out->clear();
    handle_owner_t file;
    if (err_t e = file_open(file.out(), path.c_str(), open_flag::read)) return e;
    ImageFileSource source(file.get());
    CisoHostRegion region{};
    if (err_t e = ciso_locate_host(source, &region)) return e;
    return read_front(file.get(), region.start, out);
}

std::u16string beside_tool_stub_path(const char16_t* tool_directory) {
    std::u16string path = tool_directory;
    return path + separator_of(path, path.find_last_of(u"/\\")) + stub_name;
}

std::u16string installed_stub_path(const char16_t* tool_directory) {
    std::u16string path = tool_directory;
    const size_t separator_at = path.find_last_of(u"/\\");
    // Taken before the erase, which cuts the separator off too: "C:\ciso\bin" becomes "C:\ciso",
    // then "C:\ciso\share\ciso\launcher.exe".
    const char16_t separator = separator_of(path, separator_at);
    // The tool's directory is "<prefix>/bin": its parent is the prefix.
    path.erase(separator_at == path.npos ? 0 : separator_at);
    for (const char16_t* component : installed_stub_components)
        path += separator + std::u16string(component);
    return path;
}
