// The container writer: packs a disc image into a compact image container, in any layout a
// reader accepts. One entry point, ciso_write, driven by an options record; the image comes
// from a source and every file of the container goes to an output, so callers pack files or
// memory and write files or buffers alike.
//
// Layouts, by the options' host and part size:
//   no host, no part size:  one plain part file.
//   no host, part size:     part k in file k (the first file, then siblings), each part at most
//                           part size bytes; the index tables, the media record and the
//                           extension records end the last part.
//   host, no part size:     one part in the host's region (an executable's, in front of its
//                           certificate table when the stub has one; or a cabinet host's).
//   host, part size or second region:
//                           the blocks in parts 0 to n-2 (siblings, each at most part size
//                           bytes; with second_region part 0 in the host file behind its
//                           certificate table or cabinet region), and part n-1 in the host's
//                           region holding only the index tables and the records behind them.
//
// The output is reproducible: it depends on the image, the options and nothing else (no time,
// no identifiers but the caller's), whatever the number of threads.
#pragma once

#include "base/errors.h"
#include "base/types.h"
#include "image/ciso_format.h"
#include "image/ciso_geometry.h"

// The uncompressed disc image.
class CisoImageSource {
public:
    virtual err_t size(u64* out) = 0;
    // Exactly `length` bytes at image offset `offset`: any failure is returned by ciso_write.
    virtual err_t read(u64 offset, void* destination, u32 length) = 0;

protected:
    ~CisoImageSource() = default;
};

// One file of the container. The writer writes every byte of the file once (padding included),
// not always in file order.
class CisoOutput {
public:
    virtual err_t write(u64 offset, const void* bytes, u32 length) = 0;

protected:
    ~CisoOutput() = default;
};

// The first file: the one a reader is pointed at (the host file when there is a host).
inline constexpr u32 ciso_first_file = 0xFFFFFFFFu;

// The files of one container. A reader finds siblings beside the first file under the first
// file's name followed by "." and any suffix.
class CisoOutputs {
public:
    // The output of ciso_first_file, or of the sibling that holds part `file` alone.
    virtual err_t open(u32 file, CisoOutput** out) = 0;
    // The writer is done with `out`, whether the container is complete or not: every output
    // opened is closed once. A failure here fails ciso_write.
    virtual err_t close(CisoOutput* out) = 0;

protected:
    ~CisoOutputs() = default;
};

// Replacement bytes laid over the image: `length` (at least 1) bytes at `image_offset`, inside
// the image.
struct CisoWritePatch {
    u64 image_offset;
    const u8* data;
    u32 length;
};

// An extension record behind the media record: its type (not the locator's 1, nor 2, which
// marks an encrypted container) and body.
struct CisoWriteExtension {
    u8 type;
    const u8* body;
    u32 length;
};

enum class CisoHostKind : u8 {
    none,        // plain part files
    executable,  // behind the stub's sections (the stub: a Windows executable)
    cabinet,     // behind a cabinet host's 192-byte head, which the writer makes
};

inline constexpr u32 ciso_max_level = 9;
inline constexpr u32 ciso_default_level = 6;

struct CisoWriteOptions {
    u8 method = ciso_method_lzma;          // ciso_method_stored, _deflate or _lzma
    u32 level = ciso_default_level;        // deflate level or LZMA preset, 0 to 9
    u32 block_size = ciso_max_block_size;  // a multiple of 32, from 2048 to 4194304
    u8 hash_kind = ciso_hash_sha256;
    CisoId media_id{};
    CisoId set_id{};

    const CisoWritePatch* patches = nullptr;  // in area order: later ones are laid over earlier
    u32 patch_count = 0;
    // Extension records need the locator, which lets a reader find the media record in front
    // of them; the locator may also stand alone.
    const CisoWriteExtension* extensions = nullptr;
    u32 extension_count = 0;
    bool locator = false;

    // 0: one part (with a host, plus part 0 in the second region when asked for). Otherwise the
    // most bytes a part takes (its record, data and any records behind it): a multiple of 32.
    u64 part_size = 0;

    CisoHostKind host = CisoHostKind::none;
    const u8* stub = nullptr;  // the executable host; its certificate table, if any, is moved
    u32 stub_size = 0;         // behind the part
    // Part 0 in the host file's second region: behind the stub's certificate table (which needs
    // a signed stub) or behind a cabinet host's region. A reader then trusts that part through
    // the hashes alone, so it needs SHA-256.
    bool second_region = false;

    // Blocks encoded at once; 0: one per processor. Each thread holds buffers of four blocks and
    // an encoder (LZMA with 4 MiB blocks: about 55 MiB in all); threads that find no memory are
    // given up.
    u32 threads = 0;
};

// What was written.
struct CisoWriteResult {
    u64 image_size;
    u64 block_count;
    u64 stream_length;  // the data stream: blocks and index tables
    u32 part_count;
    u64 first_file_size;
};

// The smallest part size that `options` with any part size can take for an image of
// `image_size` bytes: the last part holds the index tables, which grow with the block count.
// 0 when the options make no container at all.
u64 ciso_min_part_size(const CisoWriteOptions& options, u64 image_size);

// Writes the container of the image. 87 for options that make no container a reader accepts,
// 14 when memory runs out, or the error of the source, of an output or of the encoders. After a
// failure the outputs may hold part of a container, for the caller to remove. `result`
// (optional) is zeroed first and filled on success.
err_t ciso_write(const CisoWriteOptions& options, CisoImageSource& image, CisoOutputs& outputs,
                 CisoWriteResult* result);
