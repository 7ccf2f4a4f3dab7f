/*
 * Wraps the base file layer for the image readers and passes its size, seek and read errors on
 * unchanged.
 */
#include "image/image_file.h"

#include "base/file_transfer.h"
#include "base/path.h"
#include "base/pool.h"
#include "base/str.h"

err_t image_file_size(kv_handle_t file, u64* size) {
    *size = 0;
    file_standard_info_t info{};
    if (err_t e = file_query_info(file, file_info_class::standard, &info, sizeof info)) return e;
    *size = info.end_of_file;
    return err::success;
}

err_t image_file_read_at(kv_handle_t file, u64 offset, void* destination, u32 length) {
    // Seek and read share the handle's file position, so calls on one handle must not overlap.
    if (err_t e = file_seek(file, offset)) return e;
    u32 done = 0;
    if (err_t e = file_read(file, destination, length, &done)) return e;
    return done == length ? err::success : err::end_of_data;
}

err_t image_full_path(const char16_t* path, char16_t** out) {
    kv_mp_c pool;
    const char16_t* full = full_path(pool, nullptr, path);
    *out = full != nullptr ? str::heap_dup(full) : nullptr;
    if (*out != nullptr) return err::success;
    // A path that was made but not copied, or a pool failure, means memory ran out.
    return full != nullptr || pool.failures > 0 ? err::out_of_memory : err::invalid_parameter;
}
