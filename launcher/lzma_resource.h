// Resources of type "lzmafile": the 13-byte LZMA header (properties, dictionary size, unpacked
// size) followed by the raw LZMA stream.
#pragma once

#include "base/pool.h"
#include "base/types.h"

// The unpacked bytes of the "lzmafile" resource `name` from allocator, followed by four zero
// bytes (so that text data ends in narrow and wide form), and their count in `length` (optional).
// Null with length 0 when the resource is absent, truncated, corrupt, announces no bytes or
// 0x7FFFFFFF and more, or when the allocator fails.
u8* LoadLzmaResource(malloc_i& allocator, const char16_t* name, u32* length);
