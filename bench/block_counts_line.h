// The last line of the bench programs that read containers: the blocks the container reader
// fetched and decoded in the whole run, in the words `ciso --stats` uses (run-extract-bench
// reads the figure from it).
#pragma once

#include <cstdio>

#include "image/ciso_reader.h"

inline void print_block_counts_line() {
    const CisoBlockCounts blocks = ciso_block_counts();
    std::printf("blocks: %llu fetched, %llu decoded\n",
                static_cast<unsigned long long>(blocks.fetched),
                static_cast<unsigned long long>(blocks.decoded));
}
