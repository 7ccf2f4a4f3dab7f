// The media on a fuzzed disc image, walked the way the extractor walks it: open the media over
// an in-memory reader, then through SeVolume open every directory of ".$media" (every volume and
// "image.iso") and of the root, list it, read every file, close everything, release.
//
// Input: flags (bits 0 to 2: entries taken per List call, 0 meaning all; bit 3: the image is
// sparse), u16 read chunk, u8 session count and a u16 start sector per session, then the image
// from sector 16 on: the 16 sectors of the system area in front of it are zeros, which no volume
// reader looks at, so the fuzzer spends no bytes on them. A sparse image is a list of runs, each
// a u32 count of zero bytes and a u16 count of bytes that follow: UDF volumes keep their anchor
// at sector 256 and their descriptors far apart, and spelled out they would be mostly zeros.
// Images grow to at most max_image_bytes. The walk is bounded: directories are entered at most
// max_depth deep, at most max_entries entries are taken, and at most max_file_bytes of each file
// (max_total_bytes in all) are read in at most max_reads reads.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/disc_sector.h"
#include "fuzz/fuzz_input.h"
#include "isofs/media.h"
#include "isofs/se_list_result.h"

namespace {

constexpr u32 system_area_bytes = 16 * disc_sector_size;
constexpr u32 max_sessions = 4;
constexpr u8 sparse_flag = 8;
constexpr size_t max_image_bytes = 8u << 20;
constexpr u32 max_depth = 24;
constexpr u32 max_entries = 4096;
constexpr u64 max_file_bytes = 1u << 20;
constexpr u64 max_total_bytes = 8u << 20;
// A read walks the node's extents from the first, so reads are bounded in number too: a file
// takes at most max_chunks reads (longer chunks for longer files) and the walk max_reads.
constexpr u64 max_chunks = 256;
constexpr u32 max_reads = 1u << 16;
constexpr char media_directory[] = ".$media";

class FuzzReader final : public IsoReader {
public:
    FuzzReader(std::vector<u8> image, std::vector<u64> sessions)
        : image_(std::move(image)), sessions_(std::move(sessions)) {}

    void destroy() override { delete this; }
    err_t open(IsoPasswordIterator*) override { return err::success; }
    u32 sector_size() override { return disc_sector_size; }
    u64 size() override { return image_.size(); }
    u32 disc_session_count() override { return u32(sessions_.size()); }
    u64 disc_session_start(u32 index) override { return sessions_[index]; }
    err_t read(u64 offset, void* destination, u32 length) override {
        if (offset > image_.size() || length > image_.size() - offset) return err::end_of_data;
        if (destination != nullptr) std::memcpy(destination, image_.data() + offset, length);
        return err::success;
    }
    void close_files() override {}

private:
    ~FuzzReader() = default;
    std::vector<u8> image_;
    std::vector<u64> sessions_;
};

struct Entry {
    std::string name;
    u8 type;
    u64 size;
};

// Takes `per_call` entries per List call (0: all of them).
class EntrySink final : public SeListResult {
public:
    EntrySink(std::vector<Entry>& entries, u32 per_call) : entries_(entries), per_call_(per_call) {}

    bool Add(const SeFileAttribs* attribs, const char* name, bool* more) override {
        if (per_call_ != 0 && taken_ >= per_call_) return false;
        ++taken_;
        entries_.push_back({name, attribs->type, attribs->size});
        *more = true;
        return true;
    }
    void NoMore() override { ended = true; }

    void next_call() { taken_ = 0; }
    bool ended = false;

private:
    std::vector<Entry>& entries_;
    u32 per_call_;
    u32 taken_ = 0;
};

class Walk {
public:
    Walk(IsoFs::Media& media, u32 per_call, u32 chunk)
        : media_(media), per_call_(per_call), chunk_(chunk) {}

    void directory(std::vector<std::string>& path, u32 depth) {
        u64 handle;
        if (!open(path, &handle)) return;
        u64 created;
        char16_t* label = nullptr;
        if (media_.VolumeInfo(handle, &created, &label) == err::success) media_.Free(label);
        const std::vector<Entry> entries = list(handle, per_call_);
        const std::vector<Entry> at_once = list(handle, 0);
        fuzz_check(entries.size() == at_once.size() &&
                       std::equal(entries.begin(), entries.end(), at_once.begin(), same_entry),
                   "a listing resumed over several calls offers what one call offers");
        media_.Close(handle, se_all_sequences);

        for (const Entry& e : entries) {
            if (entries_taken_++ >= max_entries) return;
            path.push_back(e.name);
            if (e.type == se_type::directory && depth < max_depth)
                directory(path, depth + 1);
            else if (e.type == se_type::file)
                file(path, e.size);
            path.pop_back();
        }
    }

private:
    bool open(const std::vector<std::string>& path, u64* handle) {
        std::vector<SePathPart> parts;
        for (const std::string& name : path)
            parts.push_back({nullptr, 0, name.data(), u32(name.size())});
        SeOpenInfo info{};
        char16_t* name = nullptr;
        const err_t opened = media_.Open(parts.data(), u32(parts.size()), ++next_id_, &info, &name);
        media_.Free(name);
        if (opened != err::success) return false;
        *handle = info.handle;
        SeOpenInfo again{};
        if (media_.Reopen(*handle, &again) == err::success) {
            fuzz_check(again.handle == info.handle, "a reopened node keeps its handle");
            // An older open sequence than the latest changes nothing.
            media_.Close(*handle, again.open_sequence - 1);
        }
        return true;
    }

    // Every entry of a listing of its own, `per_call` entries per List call.
    std::vector<Entry> list(u64 handle, u32 per_call) {
        std::vector<Entry> entries;
        EntrySink sink(entries, per_call);
        const u64 list_id = ++next_id_;
        for (size_t before = ~size_t(0); !sink.ended && entries.size() != before;) {
            before = entries.size();
            sink.next_call();
            if (media_.List(handle, list_id, &sink) != err::success) break;
        }
        media_.ListEnd(handle, list_id);
        return entries;
    }

    static bool same_entry(const Entry& a, const Entry& b) {
        return a.name == b.name && a.type == b.type && a.size == b.size;
    }

    // Reads the file in chunks, then in one read.
    void file(const std::vector<std::string>& path, u64 size) {
        u64 handle;
        if (!open(path, &handle)) return;
        const u64 limit = std::min({size, max_file_bytes, max_total_bytes - bytes_read_});
        bytes_read_ += limit;
        if (limit == 0 || reads_ + max_chunks + 1 > max_reads) {
            media_.Close(handle, se_all_sequences);
            return;
        }
        const u32 chunk = u32(std::max<u64>(chunk_, (limit + max_chunks - 1) / max_chunks));
        std::vector<u8> chunked(limit);
        u64 offset = 0;
        while (offset < limit) {
            const u32 length = u32(std::min<u64>(chunk, limit - offset));
            u32 done = 0;
            ++reads_;
            const err_t error = media_.Read(handle, offset, chunked.data() + offset, length, &done);
            fuzz_check(done <= length, "a read delivers at most its length");
            offset += done;
            if (error != err::success || done == 0) break;
        }
        // A read fails as a whole where its range leaves the image, so one long read may deliver
        // less than short ones; what it delivers they deliver too, and all of it on success.
        std::vector<u8> whole(limit);
        u32 done = 0;
        ++reads_;
        const err_t error = media_.Read(handle, 0, whole.data(), u32(limit), &done);
        fuzz_check(done <= offset && (error != err::success || done == offset) &&
                       std::memcmp(whole.data(), chunked.data(), done) == 0,
                   "reads in chunks deliver the bytes of one read");
        media_.Close(handle, se_all_sequences);
    }

    IsoFs::Media& media_;
    u32 per_call_;
    u32 chunk_;
    u64 next_id_ = 0;
    u32 entries_taken_ = 0;
    u64 bytes_read_ = 0;
    u32 reads_ = 0;
};

// The runs of a sparse image, appended to `image` up to max_image_bytes.
void append_runs(FuzzInput& input, std::vector<u8>& image) {
    while (input.left() != 0) {
        const size_t zeros = std::min<size_t>(input.number<u32>(), max_image_bytes - image.size());
        image.resize(image.size() + zeros);
        const std::vector<u8> run = input.bytes(input.number<u16>());
        image.insert(image.end(), run.begin(),
                     run.begin() + std::min(run.size(), max_image_bytes - image.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const u8 flags = input.number<u8>();
    const u32 per_call = flags & 7;
    const u32 chunk = u32(input.number<u16>()) + 1;
    std::vector<u64> sessions(input.number<u8>() % (max_sessions + 1));
    for (u64& start : sessions) start = u64(input.number<u16>()) * 2048;
    std::vector<u8> image(system_area_bytes);
    if ((flags & sparse_flag) != 0) {
        append_runs(input, image);
    } else {
        const std::vector<u8> rest = input.rest();
        image.insert(image.end(), rest.begin(), rest.end());
    }

    IsoFs::Media* media = nullptr;
    if (IsoFs::OpenMediaOnReader(new FuzzReader(std::move(image), std::move(sessions)),
                                 uintptr_t(-1), uintptr_t(-1), &media) != err::success)
        return 0;
    u64 media_size;
    media->MediaSize(&media_size);
    Walk walk(*media, per_call, chunk);
    std::vector<std::string> path{media_directory};
    walk.directory(path, 0);
    path.clear();
    walk.directory(path, 0);
    media->Release();
    return 0;
}
