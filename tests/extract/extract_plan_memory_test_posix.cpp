// Memory of planned extractions: the process's peak resident set grows by no more than the plan
// memory and a few MiB of bookkeeping, for an image of many small files and for one of a few
// huge ones, each many times the budget. The peak is Linux's VmHWM, reset through clear_refs
// before each extraction. Sanitizer builds hold freed memory back and are skipped.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "extract/extract_media.h"
#include "image/ciso_reader.h"
#include "isofs/open_media.h"
#include "tests/base/test_folder.h"
#include "tests/extract/extract_support.h"
#include "tests/image/ciso_writer_test_support.h"

namespace {

using extract_fixture::directory;
using extract_fixture::file;
using extract_fixture::Node;

constexpr u32 block_size = 65536;
constexpr u64 plan_memory = 2 << 20;
constexpr u64 bookkeeping = 8 << 20;  // the cache, thread stacks, the node tree, the allocator

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
    return false;
#endif
}

// Text-like bytes that compress, different for every seed.
std::string text(size_t size, u32 seed) {
    std::string bytes;
    while (bytes.size() < size)
        bytes += "line " + std::to_string(seed) + " " + std::to_string(bytes.size()) + " of data\n";
    bytes.resize(size);
    return bytes;
}

u64 status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
    ADD_FAILURE() << "no " << field;
    return 0;
}

// How far the peak resident set rose above the resident set while the tree was extracted.
u64 peak_growth(const std::vector<Node>& tree) {
    TestFolder folder;
    {
        ciso_writer_test::MemoryOutputs outputs;
        const std::vector<u8> image = extract_fixture::joliet_image(tree);
        EXPECT_EQ(ciso_writer_test::pack(ciso_writer_test::options_with(
                                             ciso_method_deflate, ciso_hash_sha256, block_size),
                                         image, &outputs),
                  0u);
        const std::vector<u8>& bytes = outputs.first();
        std::ofstream(folder.at("disc.ciso"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ciso_set_plan_memory(plan_memory);
    SeVolume* media = nullptr;
    EXPECT_EQ(OpenMedia(folder.wide("disc.ciso").c_str(), handle_invalid, handle_invalid, &media),
              0u);
    if (media == nullptr) return ~u64(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const u64 before = status_kib("VmRSS:");
    EXPECT_EQ(ExtractMedia(folder.wide("out").c_str(), media), 0u);
    const u64 peak = status_kib("VmHWM:");
    media->Release();
    ciso_set_plan_memory(ciso_default_plan_memory);
    return (peak - before) * 1024;
}

TEST(ExtractPlanMemory, ManySmallFilesStayWithinTheBudget) {
    if (sanitized()) GTEST_SKIP() << "sanitizers keep freed memory";
    std::vector<Node> folders;
    for (u32 d = 0; d < 100; ++d) {
        std::vector<Node> files;
        for (u32 f = 0; f < 100; ++f)
            files.push_back(file(u"f" + std::u16string(1, char16_t(u'a' + f % 26)) +
                                     std::u16string(1, char16_t(u'a' + f / 26)),
                                 text(4000, d * 100 + f)));
        folders.push_back(directory(u"d" + std::u16string(1, char16_t(u'a' + d % 26)) +
                                        std::u16string(1, char16_t(u'a' + d / 26)),
                                    std::move(files)));
    }
    EXPECT_LE(peak_growth(folders), plan_memory + bookkeeping);
}

TEST(ExtractPlanMemory, FewHugeFilesStayWithinTheBudget) {
    if (sanitized()) GTEST_SKIP() << "sanitizers keep freed memory";
    std::vector<Node> files;
    for (u32 f = 0; f < 3; ++f)
        files.push_back(file(u"huge" + std::u16string(1, char16_t(u'0' + f)), text(16 << 20, f)));
    EXPECT_LE(peak_growth(files), plan_memory + bookkeeping);
}

}  // namespace
