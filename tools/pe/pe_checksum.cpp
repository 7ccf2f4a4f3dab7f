#include "tools/pe/pe_checksum.h"

#include <memory>
#include <new>

#include "base/file_ops.h"
#include "base/file_transfer.h"
#include "tools/pe/pe_image.h"

namespace {

constexpr u32 read_size = 1 << 20;

class OpenFile {
public:
    ~OpenFile() { handle_close(handle); }
    kv_handle_t handle = handle_invalid;
};

}  // namespace

void PeChecksum::add_word(u64 at, u32 word) {
    // Words start at even offsets, so the field is skipped only when checksum_at_ is even.
    if (at == checksum_at_ || at == u64(checksum_at_) + 2) return;
    sum_ += word;
    // 0xFFFF plus 2 is 0x10001, which folds to 2; one fold keeps the sum within 16 bits.
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
}

void PeChecksum::add(const u8* bytes, u64 length) {
    u64 i = 0;
    if (length != 0 && size_ % 2 == 1) {
        add_word(size_ - 1, pending_ | u32(bytes[0]) << 8);
        i = 1;
    }
    for (; i + 1 < length; i += 2) add_word(size_ + i, load_le16(bytes + i));
    if (i < length) pending_ = bytes[i];
    size_ += length;
}

u32 PeChecksum::value() const {
    // A last odd byte counts as a word of its own.
    PeChecksum last = *this;
    if (size_ % 2 == 1) last.add_word(size_ - 1, pending_);
    return u32(last.sum_) + u32(size_);
}

u32 pe_checksum(const u8* bytes, u32 size, u32 checksum_at) {
    PeChecksum checksum(checksum_at);
    checksum.add(bytes, size);
    return checksum.value();
}

err_t pe_file_write_checksum(const char16_t* path, u32 checksum_at) {
    OpenFile file;
    if (err_t e = file_open(&file.handle, path, open_flag::read | open_flag::write)) return e;
    const std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[read_size]);
    if (!buffer) return err::out_of_memory;
    PeChecksum checksum(checksum_at);
    for (;;) {
        u32 done = 0;
        if (err_t e = file_read(file.handle, buffer.get(), read_size, &done)) return e;
        if (done == 0) break;
        checksum.add(buffer.get(), done);
    }
    u8 field[4];
    store_le32(field, checksum.value());
    if (err_t e = file_seek(file.handle, checksum_at)) return e;
    u32 written = 0;
    if (err_t e = file_write(file.handle, field, sizeof field, &written)) return e;
    return written == sizeof field ? err::success : err::disk_full;
}
