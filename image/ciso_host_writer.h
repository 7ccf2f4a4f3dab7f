// Host files of the container writer: a Windows executable (the stub), whose sections the part
// follows, in front of the stub's certificate table when it has one, with a second region
// behind that table; or a cabinet host, a 192-byte head in front of the part.
#pragma once

#include "base/errors.h"
#include "image/ciso_writer.h"
#include "image/host_placement.h"

// A stub's certificate table: where its data directory entry lies, and its bytes.
struct CisoCertificateTable {
    u32 directory_at;
    const u8* bytes;
    u32 size;
};

class CisoHostWriter {
public:
    // Checks the host of `options` (which must outlive the writer): 87 for a stub a reader does
    // not take for an executable, whose certificate table a reader would not see or that lies
    // inside its sections, or for a second region the host cannot have.
    err_t init(const CisoWriteOptions& options);

    // Where the part record goes in the host file: a multiple of 32.
    u64 region_start() const { return start; }
    // A reader sees the region end before the end of the host file; it then accepts parts
    // outside the region only with SHA-256 hashes.
    bool region_bounded() const { return bounded; }
    // Where part 0 goes when the region ends at `region_end` (a multiple of 32): the second
    // region start as a reader computes it; 87 when the host has no second region.
    err_t second_start(u64 region_end, u64* out) const;

    // Writes the host's own bytes around a region that ends at `region_end`: the stub's
    // headers and sections in front of it and its certificate table behind it (zeros up to
    // `second` when not 0), or the cabinet head. 87 when a reader would not see the region end
    // there (a certificate table beyond 32 bits).
    err_t write(u64 region_end, u64 second, CisoOutput& out) const;

private:
    err_t init_executable(const CisoWriteOptions& options);
    // The host region a reader finds with the certificate table moved to `region_end`: 87 when
    // it does not start at the region start or end there.
    err_t locate_moved(u64 region_end, CisoHostRegion* region) const;
    // What of the stub stays in front of the region.
    u64 head_end() const { return start < stub_size ? start : stub_size; }

    CisoHostKind kind = CisoHostKind::none;
    const u8* stub = nullptr;
    u32 stub_size = 0;
    bool with_second_region = false;
    u64 start = 0;
    bool bounded = false;
    CisoCertificateTable certificates{};  // size 0: the stub has none
};
