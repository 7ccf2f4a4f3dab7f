// How the image readers reach their files: whole reads at an offset, the size of an open file,
// the reader's own copy of a file's full path, and the part source of the container checks over
// an open file.
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "base/types.h"
#include "image/ciso_source.h"

// The end of file of an open file.
err_t image_file_size(kv_handle_t file, u64* size);
// Exactly `length` bytes at `offset`: the file layer's error, or end_of_data when fewer arrive.
err_t image_file_read_at(kv_handle_t file, u64 offset, void* destination, u32 length);
// The full path of `path` as a heap text the caller frees with free(): 0, or invalid_parameter
// when no full path can be made (memory shortage included). *out is null on failure.
err_t image_full_path(const char16_t* path, char16_t** out);

// A part file through an open handle the caller keeps.
class ImageFileSource final : public CisoPartSource {
public:
    explicit ImageFileSource(kv_handle_t file) : file_(file) {}
    err_t size(u64* out) override { return image_file_size(file_, out); }
    err_t read(u64 offset, void* destination, u32 length) override {
        return image_file_read_at(file_, offset, destination, length);
    }

private:
    kv_handle_t file_;
};
