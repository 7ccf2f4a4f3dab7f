// The folder image over libisofs: the library builds the directory tree from the folder and
// writes the image from a thread of its own into a ring buffer, which the burn source's read_xt
// drains. The container writer reads its image strictly front to back, so the stream is never
// rewound; a read anywhere else is refused.
// libisofs.h takes the fixed-width integer types and off_t as given.
#include <stdint.h>
#include <sys/types.h>

// The library's own copy of the burn source record: no libburn here.
#define LIBISOFS_WITHOUT_LIBBURN 1
#include <libisofs.h>

#include <cstdlib>
#include <new>

#include "base/path.h"
#include "base/pool.h"
#include "tools/ciso/cli.h"
#include "tools/ciso/folder_image.h"

namespace {

constexpr int iso_level_large_files = 3;  // files of 4 GiB and more, in several extents

class LibisofsImage final : public FolderImage {
public:
    ~LibisofsImage() {
        if (source_ != nullptr) {
            if (position_ < size_ && source_->version > 0 && source_->cancel != nullptr)
                source_->cancel(source_);
            source_->free_data(source_);
            std::free(source_);
        }
        if (options_ != nullptr) iso_write_opts_free(options_);
        if (image_ != nullptr) iso_image_unref(image_);
        iso_finish();
    }

    err_t build(const char* folder, const std::string& label, std::string* problem) {
        if (int e = iso_init(); e < 0) return failed(e, problem);
        // The library's own messages would interleave with ours: failures are returned instead.
        char never[] = "NEVER";
        char tag[] = "ciso";
        iso_set_msgs_severities(never, never, tag);
        if (int e = iso_image_new(label.c_str(), &image_); e < 0) return failed(e, problem);
        iso_tree_set_follow_symlinks(image_, 0);
        if (int e = iso_tree_add_dir_rec(image_, iso_image_get_root(image_), folder); e < 0)
            return failed(e, problem);
        if (int e = iso_write_opts_new(&options_, 0); e < 0) return failed(e, problem);
        iso_write_opts_set_iso_level(options_, iso_level_large_files);
        iso_write_opts_set_rockridge(options_, 1);
        iso_write_opts_set_joliet(options_, 1);
        iso_write_opts_set_joliet_longer_paths(options_, 1);
        iso_write_opts_set_joliet_long_names(options_, 1);
        if (int e = iso_image_create_burn_source(image_, options_, &source_); e < 0)
            return failed(e, problem);
        size_ = u64(source_->get_size(source_));
        return err::success;
    }

    void destroy() override { delete this; }

    err_t size(u64* out) override {
        *out = size_;
        return err::success;
    }

    err_t read(u64 offset, void* destination, u32 length) override {
        if (offset != position_ || length > size_ - position_) return err::invalid_parameter;
        auto* to = static_cast<unsigned char*>(destination);
        while (length > 0) {
            const int chunk = length > u32(INT32_MAX) ? INT32_MAX : int(length);
            const int done = source_->read_xt(source_, to, chunk);
            if (done <= 0) return done == 0 ? err::end_of_data : err::io_device;
            to += done;
            length -= u32(done);
            position_ += u32(done);
        }
        return err::success;
    }

private:
    static err_t failed(int code, std::string* problem) {
        *problem = iso_error_to_msg(code);
        return err::general_failure;
    }

    IsoImage* image_ = nullptr;
    IsoWriteOpts* options_ = nullptr;
    burn_source* source_ = nullptr;
    u64 size_ = 0;
    u64 position_ = 0;
};

}  // namespace

err_t folder_image_open(const std::u16string& folder, const std::string& label, FolderImage** out,
                        std::string* problem) {
    *out = nullptr;
    // libisofs takes absolute POSIX names only; the POSIX port reads both separators, like
    // everything else of ours.
    kv_mp_c pool;
    const char16_t* full = full_path(pool, nullptr, folder.c_str());
    if (full == nullptr) return pool.failures > 0 ? err::out_of_memory : err::invalid_name;
    std::string name = utf8(full);
    for (char& c : name)
        if (c == '\\') c = '/';
    auto* image = new (std::nothrow) LibisofsImage;
    if (image == nullptr) return err::out_of_memory;
    if (err_t e = image->build(name.c_str(), label, problem)) {
        image->destroy();
        return e;
    }
    *out = image;
    return err::success;
}
