// What pack and bundle share: pack's options, their reading, and the writing of the container
// under a temporary name with the progress bar, Ctrl+C and the summary line.
#pragma once

#include <string>

#include "image/ciso_writer.h"
#include "tools/ciso/args.h"
#include "tools/ciso/cli.h"
#include "tools/ciso/reproducible.h"

inline constexpr CisoOption pack_options[] = {
    {"output", 'o', true},   {"method", 0, true},        {"level", 0, true},
    {"block-size", 0, true}, {"hash", 0, true},          {"split", 0, true},
    {"threads", 0, true},    {"label", 0, true},         {"force", 'f', false},
    {"quiet", 'q', false},   {"reproducible", 0, false},
};

// The help of the options both commands take in the same sense.
inline constexpr char pack_options_help[] =
    "  --method METHOD        lzma, deflate or store (default: lzma)\n"
    "  --level N              compression level 0-9 (default: 6)\n"
    "  --block-size N[K|M]    block size, a multiple of 32 from 2K to 4M (default: 4M)\n"
    "  --hash KIND            sha256, crc32 or none (default: sha256)\n"
    "  --split SIZE[K|M|G]    parts of at most SIZE bytes, rounded down to a multiple of 32:\n"
    "                         OUT, OUT.001, OUT.002, ... (default: one part); at least what\n"
    "                         the last part needs for the image's index\n"
    "  --threads N            blocks compressed at once (default: 0, one per processor)\n"
    "  --label NAME           volume label of a folder's image (default: the folder's name)\n"
    "  --reproducible         the same bytes from the same input and options: identifiers\n"
    "                         derived from the image, a folder's times no later than\n"
    "                         SOURCE_DATE_EPOCH (else its newest file's); also on whenever\n"
    "                         SOURCE_DATE_EPOCH is set (default: fresh random identifiers)\n"
    "  -q, --quiet            no progress bar and no summary (default: a progress bar on\n"
    "                         standard error when it is a terminal, and a summary line)\n"
    "  -h, --help             show this help\n";

struct PackPlan {
    std::u16string output;
    CisoWriteOptions write_options;  // the caller may set the host
    bool quiet = false;
    bool force = false;
    ReproducibleMode reproducible;
    std::u16string split_text;  // --split as given
    std::u16string stub;        // bundle's stub, which no output may replace
    // Where the executable's checksum field lies, to be written once the first file is
    // complete; 0 for a container that is no executable.
    u32 pe_checksum_at = 0;
    // bundle: the image must install (install_report.h), and run_exe be a file in its root.
    bool must_install = false;
    std::string run_exe;
};

// pack's options read from `args`: empty on success, otherwise the usage problem.
// `output_name` names the output in the problem of a missing -o ("OUT.ciso").
std::string pack_read_options(const CisoArgs& args, const char* output_name, PackPlan* out);

// Packs the first positional argument as pack does, into the plan's output: refused when it
// exists without --force, written under a temporary name and renamed into place once complete.
// Returns the exit code.
int pack_write(CisoContext& context, const CisoArgs& args, const PackPlan& plan);
