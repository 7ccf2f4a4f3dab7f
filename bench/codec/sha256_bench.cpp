// SHA-256 throughput: our digest (the preferred kernel, as the hasher uses it), each kernel this
// processor supports on its own, and OpenSSL's EVP SHA-256, on the same buffers. 16384 bytes is
// the size `openssl speed -evp sha256 -bytes 16384` reports; 4 MiB is the largest block size.
#include <openssl/evp.h>

#include "bench/codec/throughput_bench.h"
#include "image/sha256.h"
#include "image/sha256_kernels.h"

namespace {

constexpr size_t sizes[] = {16384, 4 << 20};

void ours(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    u8 digest[sha256_digest_size];
    for (auto _ : state) {
        Sha256 sha;
        sha256_init(sha);
        sha256_update(sha, message().data(), size);
        sha256_finish(sha, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

void kernel(benchmark::State& state, sha256_blocks_fn blocks) {
    const size_t size = size_t(state.range(0));
    u32 words[8] = {};
    for (auto _ : state) {
        blocks(words, message().data(), size / sha256_block_size);
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

void openssl(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length;
    for (auto _ : state) {
        EVP_Digest(message().data(), size, digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

}  // namespace

int main(int argc, char** argv) {
    register_throughput("sha256", sizes, ours, "openssl", openssl, sha256_kernels(),
                        &Sha256Kernel::blocks, kernel);
    return run_benchmarks(argc, argv);
}
