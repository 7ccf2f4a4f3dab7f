// The optional header's checksum of a Windows executable: the 16-bit one's-complement sum of the
// file's little-endian 16-bit words (a last odd byte counts as a word of its own), without the
// 4-byte checksum field, plus the file size. It covers the whole file, whatever lies behind the
// sections.
#pragma once

#include "base/errors.h"
#include "base/types.h"

// The sum kept as the file's bytes go by, front to back, in pieces of any size.
class PeChecksum {
public:
    explicit PeChecksum(u32 checksum_at) : checksum_at_(checksum_at) {}
    void add(const u8* bytes, u64 length);
    // The checksum of the bytes added so far (a file of more than 4 GiB wraps its size).
    u32 value() const;

private:
    void add_word(u64 at, u32 word);

    u32 checksum_at_;
    u64 size_ = 0;
    u64 sum_ = 0;
    u8 pending_ = 0;  // the low byte of a word whose high byte is still to come
};

// The checksum of `size` bytes whose checksum field lies at `checksum_at`.
u32 pe_checksum(const u8* bytes, u32 size, u32 checksum_at);

// Writes the checksum of the whole file at `path` into its field at `checksum_at`, reading the
// file once.
err_t pe_file_write_checksum(const char16_t* path, u32 checksum_at);
