/*
 * Helpers that tests use to open, list and read a media held in memory, then compare what comes
 * out. Paths are cut into components and opened by open_path; names_at, read_path and the
 * recursive tree walk build on it and close the handle they were given. Those three draw their
 * handle numbers from one shared counter, so each open gets a fresh number. node_at goes around
 * the handles and steps through the nodes directly.
 */
#include "tests/isofs/media_walk.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/str.h"

namespace {

u64 next_handle = 1000;

// Splits at each '/': "a/b" gives two parts, "a//b" keeps an empty middle part, "a/" gives just
// "a", and "" gives none, which stands for the root.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

void walk(IsoFs::Media& media, const std::string& path, std::map<std::string, TreeEntry>* tree) {
    SeOpenInfo info{};
    const u64 handle = ++next_handle;
    // A failed ASSERT returns from this call only, so the subtree stays missing from the map while
    // the caller goes on with its siblings.
    ASSERT_EQ(open_path(media, path, handle, &info), 0u) << path;
    const std::vector<ListedEntry> entries = list_all(media, info.handle);
    // The entries are already copied out, so the handle can be closed before recursing and just
    // one directory is open at a time.
    EXPECT_EQ(media.Close(info.handle, se_all_sequences), 0u);
    for (const ListedEntry& e : entries) {
        const std::string child = path.empty() ? e.name : path + "/" + e.name;
        TreeEntry& t = (*tree)[child];
        t.directory = e.attribs.type == se_type::directory;
        t.size = e.attribs.size;
        t.write_time = e.attribs.write_time;
        if (t.directory)
            walk(media, child, tree);
        else
            t.bytes = read_path(media, child);
    }
}

}  // namespace

MediaPtr open_media(std::vector<u8> image, ReaderLog* log) {
    IsoFs::Media* media = nullptr;
    const err_t error = IsoFs::OpenMediaOnReader(new MemoryReader(std::move(image), log),
                                                 uintptr_t(-1), uintptr_t(-1), &media);
    EXPECT_EQ(error, 0u);
    return MediaPtr(media);
}

err_t open_error(std::vector<u8> image) {
    IsoFs::Media* media = nullptr;
    const err_t error = IsoFs::OpenMediaOnReader(new MemoryReader(std::move(image)), uintptr_t(-1),
                                                 uintptr_t(-1), &media);
    if (media != nullptr) media->Release();
    return error;
}

err_t open_path(IsoFs::Media& media, const std::string& path, u64 handle, SeOpenInfo* info) {
    const std::vector<std::string> names = split(path);
    std::vector<SePathPart> parts;
    // Each part points into the strings of names, so names must stay alive and unchanged until
    // Open returns.
    for (const std::string& n : names) parts.push_back({nullptr, 0, n.data(), u32(n.size())});
    char16_t* name = nullptr;
    const err_t error = media.Open(parts.data(), u32(parts.size()), handle, info, &name);
    media.Free(name);
    return error;
}

std::vector<ListedEntry> list_all(IsoFs::Media& media, u64 handle) {
    Collector sink;
    EXPECT_EQ(media.List(handle, 1, &sink), 0u);
    EXPECT_EQ(sink.no_more_calls, 1u);
    EXPECT_EQ(media.ListEnd(handle, 1), 0u);
    return sink.entries;
}

std::string names_at(IsoFs::Media& media, const std::string& path) {
    SeOpenInfo info{};
    if (open_path(media, path, ++next_handle, &info) != 0) return "(cannot open)";
    std::string names;
    for (const ListedEntry& e : list_all(media, info.handle)) {
        if (!names.empty()) names += ' ';
        names += e.name;
        if (e.attribs.type == se_type::directory) names += '/';
    }
    media.Close(info.handle, se_all_sequences);
    return names;
}

std::string read_path(IsoFs::Media& media, const std::string& path, err_t* error) {
    SeOpenInfo info{};
    err_t result = open_path(media, path, ++next_handle, &info);
    std::string bytes;
    // A 5000-byte file takes two rounds, at offsets 0 and 4096. Bytes delivered by a failing read
    // are still appended, and a read that gives nothing ends the loop, which would otherwise never
    // advance.
    for (u64 offset = 0; result == 0 && offset < info.attribs.size;) {
        char buffer[4096];
        u32 done = 0;
        result = media.Read(info.handle, offset, buffer, sizeof(buffer), &done);
        bytes.append(buffer, done);
        offset += done;
        if (done == 0) break;
    }
    // The zeroed info leaves handle 0 when the open supplied none, and then there is nothing to
    // close.
    if (info.handle != 0) media.Close(info.handle, se_all_sequences);
    if (error != nullptr) *error = result;
    return bytes;
}

IsoFs::Node* node_at(IsoFs::Media& media, const std::string& path) {
    std::vector<std::string> names = split(path);
    IsoFs::Node* node = media.Root();
    size_t i = 0;
    if (!names.empty() && names[0] == ".$media") {
        node = media.MediaDirectory();
        i = 1;
    }
    for (; node != nullptr && i < names.size(); ++i) {
        // A parent is expanded before its child is looked up; the final node is returned without
        // being expanded here. A missing component ends the loop with null.
        media.ExpandNode(node);
        node = media.FindChild(node, names[i].data(), u32(names[i].size()));
    }
    return node;
}

std::map<std::string, TreeEntry> media_tree(IsoFs::Media& media) {
    std::map<std::string, TreeEntry> tree;
    walk(media, "", &tree);
    return tree;
}

std::string time_text(u64 value) {
    if (value == 0) return "0";
    char text[32];
    format_into(text, sizeof(text), "%T", value);
    return text;
}
