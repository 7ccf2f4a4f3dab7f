// Byte-order loads and stores on byte pointers: the one home of the little-endian fields of the
// container, the executable and the file systems, and of the big-endian ones of ISO 9660 and
// SHA-256. The caller bounds the bytes. Each is always inlined: the compiler makes one move of
// it (and a byte swap for big-endian), where a call would cost more than the load itself.
#pragma once

#include "base/types.h"

[[gnu::always_inline]] constexpr u16 load_le16(const u8* p) { return u16(p[0] | p[1] << 8); }
[[gnu::always_inline]] constexpr u32 load_le32(const u8* p) {
    return u32(load_le16(p)) | u32(load_le16(p + 2)) << 16;
}
[[gnu::always_inline]] constexpr u64 load_le64(const u8* p) {
    return u64(load_le32(p)) | u64(load_le32(p + 4)) << 32;
}
[[gnu::always_inline]] constexpr u16 load_be16(const u8* p) { return u16(p[0] << 8 | p[1]); }
[[gnu::always_inline]] constexpr u32 load_be32(const u8* p) {
    return u32(load_be16(p)) << 16 | load_be16(p + 2);
}

[[gnu::always_inline]] constexpr void store_le16(u8* p, u16 value) {
    p[0] = u8(value);
    p[1] = u8(value >> 8);
}
[[gnu::always_inline]] constexpr void store_le32(u8* p, u32 value) {
    store_le16(p, u16(value));
    store_le16(p + 2, u16(value >> 16));
}
[[gnu::always_inline]] constexpr void store_le64(u8* p, u64 value) {
    store_le32(p, u32(value));
    store_le32(p + 4, u32(value >> 32));
}
[[gnu::always_inline]] constexpr void store_be16(u8* p, u16 value) {
    p[0] = u8(value >> 8);
    p[1] = u8(value);
}
[[gnu::always_inline]] constexpr void store_be32(u8* p, u32 value) {
    store_be16(p, u16(value >> 16));
    store_be16(p + 2, u16(value));
}
