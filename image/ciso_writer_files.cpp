// Container files on disk. Each output is a file opened for writing (created, or emptied when
// it exists) whose writes seek first: the writer fills files out of order. Every file opened is
// remembered by name, so that a failed write can take all of them away again.
#include "image/ciso_writer_files.h"

#include <new>
#include <utility>

#include "base/file_transfer.h"
#include "base/format.h"
#include "base/handle_owner.h"
#include "base/str.h"

namespace {

constexpr u32 open_flags = open_flag::write | open_flag::create | open_flag::truncate;
constexpr u32 first_capacity = 8;

}  // namespace

char16_t* ciso_sibling_name(malloc_i& allocator, const char16_t* first_path, u32 part_index) {
    return format_alloc(allocator, u"%s.%03u", first_path, part_index);
}

class CisoFileOutputs::File final : public CisoOutput {
public:
    err_t write(u64 offset, const void* bytes, u32 length) override {
        if (err_t e = file_seek(handle.get(), offset)) return e;
        const u8* from = static_cast<const u8*>(bytes);
        while (length > 0) {
            u32 done;
            if (err_t e = file_write(handle.get(), from, length, &done)) return e;
            if (done == 0) return err::disk_full;
            from += done;
            length -= done;
        }
        return err::success;
    }

    heap_t<char16_t> path;
    handle_owner_t handle;
};

CisoFileOutputs::CisoFileOutputs(const char16_t* first_path) : first(first_path) {}
CisoFileOutputs::~CisoFileOutputs() = default;

err_t CisoFileOutputs::open(u32 file, CisoOutput** out) {
    *out = nullptr;
    if (count == capacity) {
        const u32 grown = capacity == 0 ? first_capacity : capacity * 2;
        unique_array_t<unique_t<File>> larger(new (std::nothrow) unique_t<File>[grown]);
        if (!larger) return err::out_of_memory;
        for (u32 i = 0; i < count; ++i) larger[i] = std::move(files[i]);
        files = std::move(larger);
        capacity = grown;
    }
    unique_t<File> f(new (std::nothrow) File);
    if (!f) return err::out_of_memory;
    kv_heap_ma_c heap;
    f->path.reset(file == ciso_first_file ? str::dup(heap, first)
                                          : ciso_sibling_name(heap, first, file));
    if (!f->path) return err::out_of_memory;
    if (err_t e = file_open(f->handle.out(), f->path.get(), open_flags)) return e;
    *out = f.get();
    files[count++] = std::move(f);
    return err::success;
}

err_t CisoFileOutputs::close(CisoOutput* out) {
    static_cast<File*>(out)->handle.reset();
    return err::success;
}

void CisoFileOutputs::remove_all() {
    for (u32 i = 0; i < count; ++i) {
        files[i]->handle.reset();
        delete_path(files[i]->path.get());
    }
}
