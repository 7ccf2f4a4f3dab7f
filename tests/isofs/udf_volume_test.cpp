// UDF volumes: the mount, partitions, labels, names and timestamps.
#include <gtest/gtest.h>

#include "tests/fixtures/udf_fixture.h"
#include "tests/isofs/media_walk.h"

namespace {

TEST(UdfVolume, Smoke) {
    MediaPtr media = open_media(udf_fixture::good_basic());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ".$media"), "image.iso udf/");
    EXPECT_EQ(names_at(*media, ""), "");
    EXPECT_EQ(names_at(*media, "Sub Dir"), "");
    EXPECT_EQ(read_path(*media, "readme.txt"), "hello\n");
    EXPECT_EQ(read_path(*media, "Setup.exe").size(), 5000u);
}

}  // namespace
