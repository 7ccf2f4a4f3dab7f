// Drives a media through its SeVolume interface the way the extractor does: open by path,
// list one entry per call, read, close with the all-ones sequence.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "isofs/media.h"
#include "isofs/se_list_result.h"
#include "tests/isofs/memory_reader.h"

struct ListedEntry {
    std::string name;
    SeFileAttribs attribs;
};

// Collects every entry a List call offers; refuses after `accept` entries.
class Collector final : public SeListResult {
public:
    explicit Collector(u32 accept = 0xFFFFFFFFu) : accept_(accept) {}
    bool Add(const SeFileAttribs* attribs, const char* name, bool* more) override {
        ++offers;
        if (entries.size() >= accept_) return false;
        entries.push_back({name, *attribs});
        *more = true;
        return true;
    }
    void NoMore() override { ++no_more_calls; }

    std::vector<ListedEntry> entries;
    u32 offers = 0;
    u32 no_more_calls = 0;

private:
    u32 accept_;
};

struct MediaCloser {
    void operator()(IsoFs::Media* media) const { media->Release(); }
};
using MediaPtr = std::unique_ptr<IsoFs::Media, MediaCloser>;

// Opens a media over the image bytes; null (with a test failure) when the open fails.
MediaPtr open_media(std::vector<u8> image, ReaderLog* log = nullptr);
// What the open of a media over the image bytes gives; a media that opens is released at once.
err_t open_error(std::vector<u8> image);

// Opens a path ("" is the root; components separated by '/').
err_t open_path(IsoFs::Media& media, const std::string& path, u64 handle, SeOpenInfo* info);
// Every entry of an open directory, in one List call.
std::vector<ListedEntry> list_all(IsoFs::Media& media, u64 handle);
// The names below a path, each followed by '/' for a directory, separated by spaces.
std::string names_at(IsoFs::Media& media, const std::string& path);
// The whole data of a path; *error receives the first read error.
std::string read_path(IsoFs::Media& media, const std::string& path, err_t* error = nullptr);
// The node at a path, without opening it (walking through its parents expands them).
IsoFs::Node* node_at(IsoFs::Media& media, const std::string& path);

// The tree below the root: path -> entry, with file bytes.
struct TreeEntry {
    bool directory;
    u64 size;
    u64 write_time;
    std::string bytes;
};
std::map<std::string, TreeEntry> media_tree(IsoFs::Media& media);

// A file time as "%T" formats it, "0" for none.
std::string time_text(u64 value);
