#include "tools/ciso/input_image.h"

#include <algorithm>
#include <new>

#include "base/file_ops.h"
#include "image/ciso_reader.h"
#include "image/reader_registry.h"
#include "tools/ciso/console.h"
#include "tools/ciso/container_files.h"

err_t ReaderSource::size(u64* out) {
    *out = reader_.size();
    return err::success;
}

err_t ReaderSource::read(u64 offset, void* destination, u32 length) {
    return reader_.read(offset, destination, length);
}

err_t InputImage::open(const std::u16string& path, const std::string& label,
                       const ReproducibleMode& mode, std::string* problem) {
    bool is_directory = false;
    if (err_t e = path_stat(path.c_str(), &is_directory)) return e;
    if (is_directory) {
        if (err_t e = folder_image_open(path, label, mode, folder_.out(), problem)) return e;
        source_ = folder_.get();
        return err::success;
    }
    if (err_t e = iso_open_image(reader_.out(), path.c_str(), handle_invalid, nullptr, 0)) {
        if (e == err::bad_format) *problem = "not a disc image or container";
        return e;
    }
    if (err_t e = reader_->open(nullptr)) return e;
    reader_source_.emplace(*reader_);
    source_ = &*reader_source_;
    return err::success;
}

void InputImage::list_files(const std::u16string& path, InputFiles* files) const {
    files->add(path, "the input");
    const CisoReader* container = ciso_container(reader_.get());
    const u32 parts = container == nullptr ? 0 : ciso_facts(*container).part_count;
    for (u32 index = 0; parts > 1 && index < parts; ++index) {
        if (const char16_t* part = ciso_part_path(*container, index))
            files->add(part, "part " + std::to_string(index + 1) + " of the input");
    }
}

int input_image_open(CisoContext& context, const std::u16string& path, const std::string& label,
                     const ReproducibleMode& mode, InputImage* image, InputFiles* files) {
    std::string problem;
    // A reason in words takes precedence and is reported without the code.
    if (err_t e = image->open(path, label, mode, &problem))
        return problem.empty() ? context.fail(utf8(path), read_failure(path, e, "cannot open"), e)
                               : context.fail(utf8(path), problem);
    image->list_files(path, files);
    return exit_success;
}

namespace {
constexpr u32 whole_read_chunk = 1 << 20;
}

err_t image_read_whole(CisoImageSource& source, u64 size,
                       const std::function<err_t(u64 at, const u8* bytes, u32 length)>& use) {
    unique_array_t<u8> chunk(new (std::nothrow) u8[whole_read_chunk]);
    if (!chunk) return err::out_of_memory;
    for (u64 at = 0; at < size;) {
        const u32 length = u32(std::min<u64>(whole_read_chunk, size - at));
        if (err_t e = source.read(at, chunk.get(), length)) return e;
        if (err_t e = use(at, chunk.get(), length)) return e;
        at += length;
    }
    return err::success;
}

std::string InputImage::read_problem() { return folder_ != nullptr ? folder_->read_problem() : ""; }

void InputImage::close_files() {
    if (reader_ != nullptr) reader_->close_files();
}

err_t WatchedSource::size(u64* out) { return note(inner_.size(out)); }

err_t WatchedSource::read(u64 offset, void* destination, u32 length) {
    // Checked before each read, so a stop waits at most for the read under way.
    if (interrupted()) return note(err::operation_aborted);
    bar_.update(base_ + offset);
    return note(inner_.read(offset, destination, length));
}

err_t WatchedSource::note(err_t error) {
    // Once set, the flag stays set, even if a later read succeeds.
    failed = failed || error != err::success;
    return error;
}

int copy_failure(CisoContext& context, const std::u16string& input, InputImage& image,
                 bool read_failed, const std::string& what_output, err_t error) {
    // Tested first because an interrupted read also sets WatchedSource::failed and would otherwise
    // be reported as a read error.
    if (error == err::operation_aborted) return context.fail(utf8(input), "stopped", error);
    if (read_failed) {
        if (std::string why = image.read_problem(); !why.empty())
            return context.fail(utf8(input), why);
        return context.fail(utf8(input), read_failure(input, error, "cannot read"), error);
    }
    return context.fail(what_output, "cannot write", error);
}
