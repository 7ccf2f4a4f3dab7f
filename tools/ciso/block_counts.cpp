/*
 * Reads the reader's running totals again and prints their growth since the caller's snapshot, so
 * that snapshot must be taken before the work to be measured.
 */
#include "tools/ciso/block_counts.h"

#include <string>

#include "tools/ciso/ciso_main.h"

void print_block_counts(CisoContext& context, const CisoBlockCounts& before) {
    const CisoBlockCounts now = ciso_block_counts();
    context.console.write(CisoStream::err,
                          "ciso: " + std::string(context.command.name) + ": blocks: " +
                              std::to_string(now.fetched - before.fetched) + " fetched, " +
                              std::to_string(now.decoded - before.decoded) + " decoded\n");
}
