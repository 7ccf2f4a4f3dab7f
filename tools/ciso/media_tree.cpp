/*
 * Opens a file as media and reads it one directory at a time. media_open builds the media on top
 * of an image reader. media_list opens the node at a path under a fresh handle, gathers its
 * entries through a sink and closes the node again, so nothing stays open between calls and a
 * caller may recurse freely. The handle counter is the one piece of state kept between calls.
 */
#include "tools/ciso/media_tree.h"

#include "base/file_ops.h"
#include "image/ciso_reader.h"
#include "image/reader_registry.h"
#include "isofs/media.h"
#include "isofs/se_list_result.h"

namespace {

// One id is enough, because a handle from media_next_handle serves a single listing.
constexpr u64 listing_id = 1;

// Receives the entries that List delivers and copies them out. `done` stays false until NoMore,
// which is how the loop in media_list learns that the directory is complete.
class Collector final : public SeListResult {
public:
    explicit Collector(std::vector<MediaEntry>* entries) : entries_(entries) {}
    bool Add(const SeFileAttribs* attribs, const char* name, bool* more) override {
        entries_->push_back({name, *attribs});
        *more = true;
        return true;
    }
    void NoMore() override { done = true; }
    bool done = false;

private:
    std::vector<MediaEntry>* entries_;
};

}  // namespace

u64 media_next_handle() {
    static u64 last = 0;
    return ++last;
}

err_t media_open(const std::u16string& path, ref_t<IsoFs::Media>* media,
                 const CisoReader** container) {
    // Cleared first, so the early return below leaves null and not an old pointer.
    if (container != nullptr) *container = nullptr;
    IsoReader* reader = nullptr;
    if (err_t e = iso_open_image(&reader, path.c_str(), handle_invalid, nullptr, 0)) return e;
    const CisoReader* as_container = ciso_container(reader);
    IsoFs::Media* opened = nullptr;
    const err_t error = IsoFs::OpenMediaOnReader(reader, handle_invalid, handle_invalid, &opened);
    *media->out() = opened;
    if (error == err::success && container != nullptr) *container = as_container;
    return error;
}

std::vector<std::string> media_path_parts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // For "a//b/" this yields "a" and "b": the empty stretch between the slashes is skipped, and
    // so is the one after the last slash, where start equals the size.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

err_t media_list(SeVolume& media, const std::vector<std::string>& path, SeFileAttribs* node,
                 std::vector<MediaEntry>* entries) {
    entries->clear();
    std::vector<SePathPart> parts;
    // The parts point into the strings of `path` without copying them, so those must stay
    // unchanged until Open returns.
    for (const std::string& name : path)
        parts.push_back({nullptr, 0, name.data(), u32(name.size())});
    SeOpenInfo info{};
    char16_t* wide_name = nullptr;
    err_t error =
        media.Open(parts.data(), u32(parts.size()), media_next_handle(), &info, &wide_name);
    // Freed before the error is tested, so that both outcomes release it.
    media.Free(wide_name);
    if (error != err::success) return error;
    *node = info.attribs;
    if (info.attribs.type == se_type::directory) {
        Collector sink(entries);
        // A listing that neither fails nor ends stops being worth another call.
        while (error == err::success && !sink.done) {
            const size_t before = entries->size();
            error = media.List(info.handle, listing_id, &sink);
            if (error == err::success && !sink.done && entries->size() == before)
                error = err::general_failure;
        }
        // Reached after a failed listing too, so the listing is ended before its handle is closed.
        media.ListEnd(info.handle, listing_id);
    }
    media.Close(info.handle, se_all_sequences);
    return error;
}
