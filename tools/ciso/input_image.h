// The image a command reads whole (pack, bundle, unpack): a disc image or container through its
// reader, or a folder's image, with the files it comes from; and the same image read under the
// progress bar and Ctrl+C.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/owner.h"
#include "image/ciso_writer.h"
#include "image/iso_reader.h"
#include "tools/ciso/cli.h"
#include "tools/ciso/folder_image.h"
#include "tools/ciso/input_files.h"
#include "tools/ciso/progress.h"
#include "tools/ciso/reproducible.h"

// A disc image or container through its reader.
class ReaderSource final : public CisoImageSource {
public:
    explicit ReaderSource(IsoReader& reader) : reader_(reader) {}
    err_t size(u64* out) override;
    err_t read(u64 offset, void* destination, u32 length) override;

private:
    IsoReader& reader_;
};

class InputImage {
public:
    InputImage() = default;
    InputImage(const InputImage&) = delete;
    InputImage& operator=(const InputImage&) = delete;

    // A folder becomes its image under `label`, reproducible as `mode` says; anything else is
    // opened through the reader registry. On failure *problem may say why in the tool's words
    // (otherwise the error code tells).
    err_t open(const std::u16string& path, const std::string& label, const ReproducibleMode& mode,
               std::string* problem);
    CisoImageSource& source() { return *source_; }
    bool is_folder() const { return folder_ != nullptr; }
    // The input's files: the image, or every part file of a container in parts.
    void list_files(const std::u16string& path, InputFiles* files) const;
    // After a failed read of a folder's image: what stopped it; empty otherwise.
    std::string read_problem();
    // Before outputs are renamed into place: Windows renames nothing over an open file, and the
    // target may be the input itself.
    void close_files();

private:
    destroyed_t<IsoReader> reader_;
    destroyed_t<FolderImage> folder_;
    std::optional<ReaderSource> reader_source_;
    CisoImageSource* source_ = nullptr;
};

// Opens `path` as pack and unpack take their input (InputImage::open) and lists its files;
// exit_success, or the failure reported as theirs.
int input_image_open(CisoContext& context, const std::u16string& path, const std::string& label,
                     const ReproducibleMode& mode, InputImage* image, InputFiles* files);

// Reads [0, size) of `source` front to back in 1 MiB pieces, handing each with its offset to
// `use`; stops at the first error of either.
err_t image_read_whole(CisoImageSource& source, u64 size,
                       const std::function<err_t(u64 at, const u8* bytes, u32 length)>& use);

// An image read with the progress bar and Ctrl+C on every read, the bar at `base` plus the
// offset. It remembers whether a failure was its own, so the error names the input rather than
// the output.
class WatchedSource final : public CisoImageSource {
public:
    WatchedSource(CisoImageSource& inner, ProgressBar& bar, u64 base = 0)
        : inner_(inner), bar_(bar), base_(base) {}
    err_t size(u64* out) override;
    err_t read(u64 offset, void* destination, u32 length) override;
    bool failed = false;

private:
    err_t note(err_t error);
    CisoImageSource& inner_;
    ProgressBar& bar_;
    u64 base_;
};

// The error line of a failed copy of the image into `what_output`, after its outputs were
// removed: Ctrl+C, a read of the input (`read_failed`; in the image builder's words when it gave
// some), or a write. Returns exit_failure.
int copy_failure(CisoContext& context, const std::u16string& input, InputImage& image,
                 bool read_failed, const std::string& what_output, err_t error);
