// The --stats line of extract and verify: what the command cost the container reader, for
// benchmarks and for people comparing layouts.
#pragma once

#include "image/ciso_reader.h"
#include "tools/ciso/args.h"
#include "tools/ciso/cli.h"

inline constexpr CisoOption stats_option{"stats", 0, false};

// "ciso: COMMAND: blocks: N fetched, M decoded" on standard error, counted since `before`, which
// the command takes before it opens the image.
void print_block_counts(CisoContext& context, const CisoBlockCounts& before);
