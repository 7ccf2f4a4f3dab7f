// What the extraction tests share: a media over a fixture image, a volume that records (and can
// shorten) the reads passing through it, and the trees to compare: the one expected from the
// fixture nodes and the one found on disk, both rendered as one line per entry.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/dir_list.h"
#include "base/file_ops.h"
#include "extract/extract_media.h"
#include "tests/fixtures/extract_fixture.h"
#include "tests/isofs/media_walk.h"

// Forwards every operation to a media, recording the length of every Read; a read is cut to
// `read_limit` bytes, the rest of the caller's buffer left as garbage.
class RecordingVolume final : public SeVolume {
public:
    explicit RecordingVolume(SeVolume& media) : media_(media) {}

    void Release() override {}
    err_t Verify(SeVerifyProgress* progress) override { return media_.Verify(progress); }
    void Free(void* block) override { media_.Free(block); }
    err_t Open(const SePathPart* parts, u32 count, u64 handle, SeOpenInfo* info,
               char16_t** name) override {
        return media_.Open(parts, count, handle, info, name);
    }
    err_t Close(u64 handle, u64 sequence) override { return media_.Close(handle, sequence); }
    err_t List(u64 handle, u64 list_id, SeListResult* sink) override {
        return media_.List(handle, list_id, sink);
    }
    err_t ListEnd(u64 handle, u64 list_id) override { return media_.ListEnd(handle, list_id); }
    err_t Read(u64 handle, u64 offset, void* buffer, u32 length, u32* done) override {
        reads.push_back(length);
        const u32 asked = length < read_limit ? length : read_limit;
        std::memset(buffer, 0xEE, length);
        return media_.Read(handle, offset, buffer, asked, done);
    }
    err_t MediaSize(u64* bytes) override { return media_.MediaSize(bytes); }
    err_t CloseFiles() override { return media_.CloseFiles(); }
    err_t VolumeInfo(u64 handle, u64* create_time, char16_t** label) override {
        return media_.VolumeInfo(handle, create_time, label);
    }
    err_t Reopen(u64 handle, SeOpenInfo* info) override { return media_.Reopen(handle, info); }

    std::vector<u32> reads;
    u32 read_limit = 0xFFFFFFFFu;

private:
    SeVolume& media_;
};

inline MediaPtr fixture_media(const std::vector<extract_fixture::Node>& root) {
    return open_media(extract_fixture::joliet_image(root));
}

inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// A cheap digest that tells differing bytes apart in a one-line rendering.
inline u64 fnv1a(const std::string& bytes) {
    u64 h = 14695981039346656037ull;
    for (char c : bytes) h = (h ^ u8(c)) * 1099511628211ull;
    return h;
}

inline std::string file_line(const std::string& path, const std::string& bytes, u64 write_time) {
    return path + ": " + std::to_string(bytes.size()) + " bytes " + std::to_string(fnv1a(bytes)) +
           " written " + std::to_string(write_time) + "\n";
}

// The FILETIME of a recording date.
inline u64 recording_time(const extract_fixture::RecordingDate& d) {
    const i64 offset_ticks = i64(i8(d[6])) * 15 * 60 * 10000000ll;
    return u64(i64(filetime_from_fields(1900 + d[0], d[1], d[2], d[3], d[4], d[5], 0)) -
               offset_ticks);
}

inline void render_expected(const std::vector<extract_fixture::Node>& nodes,
                            const std::string& prefix, std::map<std::string, std::string>* out) {
    for (const extract_fixture::Node& node : nodes) {
        const std::string path = prefix + utf8_of(std::filesystem::path(node.name));
        if (node.directory) {
            (*out)[path] = path + ": folder\n";
            render_expected(node.children, path + "/", out);
        } else {
            (*out)[path] = file_line(path, node.bytes, recording_time(node.date));
        }
    }
}

inline std::string joined(const std::map<std::string, std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line.second;
    return all;
}

// The tree the fixture nodes describe.
inline std::string expected_tree(const std::vector<extract_fixture::Node>& nodes) {
    std::map<std::string, std::string> lines;
    render_expected(nodes, "", &lines);
    return joined(lines);
}

inline u64 write_time_of(const std::filesystem::path& path) {
    FileInfo info{};
    EXPECT_EQ(stat_info(path.u16string().c_str(), &info), 0u) << path;
    return info.last_write_time;
}

// The tree on disk below root: folders, and files with their bytes and write times.
inline std::string disk_tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = utf8_of(entry.path().lexically_relative(root));
        lines[path] = entry.is_directory()
                          ? path + ": folder\n"
                          : file_line(path, file_bytes(entry.path()), write_time_of(entry.path()));
    }
    return joined(lines);
}
