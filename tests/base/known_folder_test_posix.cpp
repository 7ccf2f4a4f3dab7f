#include <gtest/gtest.h>

#include <string>

#include "base/known_folder.h"

namespace {

// No Windows directory, so neither it nor the drive root it would give can be found.
TEST(KnownFolderPosix, NoWindowsDirectory) {
    EXPECT_EQ(std::u16string(known_folder(1)), known_folder_placeholder);
    EXPECT_EQ(std::u16string(known_folder(5)), known_folder_placeholder);
    EXPECT_EQ(std::u16string(known_folder(19)),
              std::u16string(known_folder_placeholder) + u"\\Temp");
}

}  // namespace
