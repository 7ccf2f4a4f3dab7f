// Listing a disc image the way the extraction walks it: OpenMedia on the image file, then for
// every directory one List call per entry, each entry opened by its full path and closed.
// The image is named by MEDIA_BENCH_IMAGE (made by run-media-bench beside it, which also times
// 7-Zip's listing of the same image). Counters: entries walked, and what the nodes cost in
// the media's arena.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/str.h"
#include "isofs/media.h"
#include "isofs/open_media.h"
#include "isofs/se_list_result.h"

namespace {

// Takes one entry per List call, as the extraction does.
class OneEntry final : public SeListResult {
public:
    bool Add(const SeFileAttribs* attribs, const char* entry_name, bool* more) override {
        if (taken) return false;
        taken = true;
        name = entry_name;
        type = attribs->type;
        *more = false;
        return true;
    }
    void NoMore() override {}

    bool taken = false;
    std::string name;
    u8 type = 0;
};

struct Walk {
    SeVolume* media;
    std::vector<std::string> names;  // the path of the directory being listed
    u64 counter = 0;
    u64 files = 0;
    u64 directories = 0;
    u64 name_bytes = 0;  // of every entry walked, without terminators
    bool failed = false;
};

err_t open_names(Walk& walk, u64* handle, u8* type) {
    std::vector<SePathPart> parts;
    for (const std::string& n : walk.names) parts.push_back({nullptr, 0, n.data(), u32(n.size())});
    SeOpenInfo info{};
    const err_t error =
        walk.media->Open(parts.data(), u32(parts.size()), ++walk.counter, &info, nullptr);
    *handle = info.handle;
    *type = info.attribs.type;
    return error;
}

void walk_directory(Walk& walk, u64 handle) {
    const u64 list_id = ++walk.counter;
    for (;;) {
        OneEntry entry;
        if (walk.media->List(handle, list_id, &entry) != err::success) {
            walk.failed = true;
            break;
        }
        if (!entry.taken) break;
        walk.names.push_back(entry.name);
        walk.name_bytes += entry.name.size();
        u64 child = 0;
        u8 type = 0;
        if (open_names(walk, &child, &type) != err::success) {
            walk.failed = true;
            walk.names.pop_back();
            break;
        }
        if (type == se_type::directory) {
            ++walk.directories;
            walk_directory(walk, child);
        } else {
            ++walk.files;
        }
        walk.media->Close(child, se_all_sequences);
        walk.names.pop_back();
    }
    walk.media->ListEnd(handle, list_id);
}

std::u16string image_path() {
    const char* path = std::getenv("MEDIA_BENCH_IMAGE");
    std::u16string wide;
    for (const char* c = path != nullptr ? path : ""; *c != 0; ++c) wide += char16_t(*c);
    return wide;
}

void media_list(benchmark::State& state) {
    const std::u16string path = image_path();
    if (path.empty()) {
        state.SkipWithError("MEDIA_BENCH_IMAGE names no image");
        return;
    }
    Walk last{};
    u64 used = 0, heap = 0;
    for (auto _ : state) {
        Walk walk{};
        if (OpenMedia(path.c_str(), handle_invalid, handle_invalid, &walk.media) != err::success) {
            state.SkipWithError("OpenMedia failed");
            return;
        }
        u64 root = 0;
        u8 type = 0;
        if (open_names(walk, &root, &type) == err::success)
            walk_directory(walk, root);
        else
            walk.failed = true;
        walk.media->Close(root, se_all_sequences);
        const IsoFs::Arena& arena = static_cast<IsoFs::Media*>(walk.media)->NodeArena();
        used = arena.UsedBytes();
        heap = arena.HeapBytes();
        walk.media->Release();
        if (walk.failed) {
            state.SkipWithError("the walk failed");
            return;
        }
        last = walk;
    }
    const double nodes = double(last.files + last.directories + 1);  // and the root
    state.counters["files"] = double(last.files);
    state.counters["dirs"] = double(last.directories);
    state.counters["arena_used"] = double(used);
    state.counters["arena_heap"] = double(heap);
    state.counters["used_per_node"] = double(used) / nodes;
    state.counters["name_per_node"] = double(last.name_bytes) / nodes;
    // The fixed part of a node on this host (pointers of 8 bytes), and its terminator.
    state.counters["node_fixed"] = double(offsetof(IsoFs::Node, name) + 1);
}

}  // namespace

BENCHMARK(media_list)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
