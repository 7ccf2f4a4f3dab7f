// A small media for the launcher's flow (an installer and a readme in a Joliet image in memory),
// and the host form of the paths the flow speaks of.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "isofs/media.h"
#include "tests/fixtures/extract_fixture.h"
#include "tests/isofs/memory_reader.h"

inline SeVolume* fixture_media() {
    using extract_fixture::file;
    IsoFs::Media* media = nullptr;
    auto* reader = new MemoryReader(extract_fixture::joliet_image(
        {file(u"autorun.exe", "MZ installer"), file(u"readme.txt", "read me")}));
    EXPECT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &media), 0u);
    return media;
}

// The flow speaks the Windows path vocabulary; the host's file system takes "/".
inline std::filesystem::path host_path(std::u16string path) {
    for (char16_t& unit : path)
        if (unit == u'\\') unit = u'/';
    return std::filesystem::path(path);
}
