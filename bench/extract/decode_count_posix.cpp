// libdecode_count.so, loaded with LD_PRELOAD: counts the LZMA streams a process decodes to
// their end (liblzma's lzma_code with LZMA_FINISH: the container's decoder makes one such call
// per block it decodes, the writer's encoder none) and, when the process ends, appends the
// count to the file DECODE_COUNT_FILE names. Nothing in the program changes: its calls go on to
// liblzma.
#include <dlfcn.h>
#include <lzma.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<unsigned long long> finished_streams{0};

using lzma_code_fn = lzma_ret (*)(lzma_stream*, lzma_action);

lzma_code_fn liblzma_code() {
    static const auto next = reinterpret_cast<lzma_code_fn>(dlsym(RTLD_NEXT, "lzma_code"));
    return next;
}

struct Report {
    ~Report() {
        const char* path = std::getenv("DECODE_COUNT_FILE");
        if (path == nullptr) return;
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%llu\n", finished_streams.load());
            std::fclose(file);
        }
    }
} report;

}  // namespace

extern "C" lzma_ret lzma_code(lzma_stream* stream, lzma_action action) noexcept {
    if (action == LZMA_FINISH) finished_streams.fetch_add(1, std::memory_order_relaxed);
    return liblzma_code()(stream, action);
}
