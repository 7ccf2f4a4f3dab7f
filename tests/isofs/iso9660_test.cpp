// ISO 9660 volumes: names, versions, extents, extended attributes, dates, and hostile records.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "isofs/iso9660_layout.h"
#include "isofs/iso9660_names.h"
#include "isofs/iso9660_time.h"
#include "tests/fixtures/iso9660_fixture.h"
#include "tests/isofs/media_walk.h"

namespace {

using namespace IsoFs::iso9660;

// Opens small ISO 9660 images from the fixtures as media and checks the names, data, times and
// statuses they show. One group of tests goes through `open_media` and then the listing, path and
// node helpers, so it covers the whole way from descriptor to file bytes. Another group calls the
// version, encoding, label, name and date routines directly with tables of inputs. The hostile
// images show that a fault is recorded in the node where it was met, while what was read before it
// stays visible. The order of calls matters where a directory's status is compared, since the
// listing goes first.
TEST(Iso9660, VersionSuffixesAreDroppedFromFileNamesOfPrimaryAndSupplementaryVolumes) {
    const struct {
        u8 type;
        u8 version;
        // The third row shows the stored identifiers. Against it, the first two rows turn FILE;1
        // into FILE, MAX;32767 into MAX and NOEXT.;1 into NOEXT, where the bare dot goes too.
        // DIR;1 is a directory and keeps its suffix, 32768 is out of range, and FILE;2 stays whole
        // because FILE is already taken.
        const char* names;
    } cases[] = {
        {1, 1, "BIG;32768 DIR;1/ FILE FILE;0 FILE;2 FILE;A MAX NOEXT TRAIL;"},
        {2, 1, "BIG;32768 DIR;1/ FILE FILE;0 FILE;2 FILE;A MAX NOEXT TRAIL;"},
        // On an enhanced descriptor identifiers carry no versions: nothing is dropped.
        {2, 2, "BIG;32768 DIR;1/ FILE;0 FILE;1 FILE;2 FILE;A MAX;32767 NOEXT.;1 TRAIL;"},
    };
    for (const auto& c : cases) {
        MediaPtr media = open_media(iso_fixture::good_version_suffixes(c.type, c.version));
        ASSERT_TRUE(media);
        EXPECT_EQ(names_at(*media, ""), c.names) << int(c.type) << "/" << int(c.version);
    }
}

// The result is how many leading bytes to keep. A version is a number from 1 to 32767 without
// leading zero behind the last semicolon; otherwise the full length comes back, as for X;01 with
// 4. Only one version is cut, so A;1;2 keeps the 3 bytes A;1. A dot left at the end goes as well,
// except when it is the whole name, and ;1 gives 0, an empty name.
TEST(Iso9660, VersionlessLength) {
    const struct {
        const char* name;
        u32 length;
    } cases[] = {
        {"README.TXT;1", 10}, {"NOEXT.;1", 5},       {".;1", 1},   {"A.;1", 1}, {"X;32767", 1},
        {"X;32768", 7},       {"X;99999999999", 13}, {"X;0", 3},   {"X;01", 4}, {"X;", 2},
        {"X;1A", 4},          {"A;1;2", 3},          {"PLAIN", 5}, {";1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionless_length(c.name, u32(std::strlen(c.name))), c.length) << c.name;
}

TEST(Iso9660, RecordsWithOneIdentifierMakeOneFileOfSeveralExtents) {
    MediaPtr media = open_media(iso_fixture::good_multi_extent());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ""), "AFTER.TXT INTER.BIN PART.BIN ZERO.BIN");
    // The two records join in order: a full sector of 2048 bytes, then 100 bytes of the second
    // extent, 2148 in all under one name.
    EXPECT_EQ(read_path(*media, "PART.BIN"), std::string(2048, 'A') + std::string(100, 'B'));
    // An interleaved file is listed with size 0 and no data.
    EXPECT_EQ(node_at(*media, "INTER.BIN")->size, 0u);
    EXPECT_EQ(read_path(*media, "AFTER.TXT"), "after");
    // An extent at sector 0 of a volume's file reads as zeros, not as the system area.
    EXPECT_EQ(read_path(*media, "ZERO.BIN"), std::string(10, '\0'));
    // The same sector 0 read through image.iso shows its real bytes, so the zeros above come from
    // the rule for files of a volume and not from the image.
    EXPECT_EQ(read_path(*media, ".$media/image.iso").substr(0, 11), "SYSTEM AREA");
}

TEST(Iso9660, ADirectorySectorPaddedWithZerosContinuesAtTheNext) {
    MediaPtr media = open_media(iso_fixture::good_padded_directory());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ""), "ONE.TXT TWO.TXT");
    EXPECT_EQ(read_path(*media, "TWO.TXT"), "two");
    // A directory read to its proper end has this status, where a faulty one has 11. Zero padding
    // therefore counts neither as the end of the directory nor as damage.
    EXPECT_EQ(node_at(*media, "")->status, err::no_more_entries);
}

TEST(Iso9660, ExtendedAttributeRecordsGiveTheFileTimes) {
    MediaPtr media = open_media(iso_fixture::good_extended_attributes());
    ASSERT_TRUE(media);
    // `list_all` works on handle 1, so the root must be opened under that handle before it is
    // listed.
    const std::vector<ListedEntry> entries = [&] {
        SeOpenInfo info{};
        EXPECT_EQ(open_path(*media, "", 1, &info), 0u);
        return list_all(*media, 1);
    }();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "EATIME.TXT");
    EXPECT_EQ(time_text(entries[0].attribs.create_time), "2019-05-06 07:08:09.100");
    EXPECT_EQ(time_text(entries[0].attribs.write_time), "2019-11-12 15:14:15.160");
    EXPECT_EQ(entries[1].name, "SHORTEA.TXT");
    // A create time of 0 means that none is known. The write time is still filled in for this
    // file, in whole seconds.
    EXPECT_EQ(entries[1].attribs.create_time, 0u);
    EXPECT_EQ(time_text(entries[1].attribs.write_time), "2020-01-02 03:04:05.000");
    // The data follows the extended attribute record.
    EXPECT_EQ(read_path(*media, "EATIME.TXT"), "timed");
    EXPECT_EQ(read_path(*media, "SHORTEA.TXT"), "short");
}

TEST(Iso9660, NamesEqualButForCaseAreAllListedAndEachIsFoundByItsOwnSpelling) {
    MediaPtr media = open_media(iso_fixture::good_names_equal_but_for_case());
    ASSERT_TRUE(media);
    // X.TXT;1 keeps its version: the shortened name is taken by x.txt.
    EXPECT_EQ(names_at(*media, ""), "abc/ ABC/ aBc/ x.txt X.TXT;1");
    SeOpenInfo root{};
    ASSERT_EQ(open_path(*media, "", 1, &root), 0u);
    // Keyed by exact spelling, so the three directories that differ only in case keep an entry
    // each.
    std::map<std::string, u64> listed;
    for (const ListedEntry& entry : list_all(*media, 1)) listed[entry.name] = entry.attribs.file_id;
    // Each listed spelling opens the node it was listed with; another spelling the first.
    const std::pair<const char*, const char*> spellings[] = {
        {"abc", "abc"}, {"ABC", "ABC"}, {"aBc", "aBc"}, {"Abc", "abc"}};
    // Counts on from 10, so the opens ask for handles 11 to 14 and do not collide with the root's
    // handle 1.
    u64 handle = 10;
    for (const auto& [asked, found] : spellings) {
        SeOpenInfo info{};
        ASSERT_EQ(open_path(*media, asked, ++handle, &info), 0u) << asked;
        // The file id is compared rather than the handle, because Abc reaches the node already
        // open under handle 11. A spelling missing from the listing would give 0 here, as
        // `operator[]` adds an empty entry.
        EXPECT_EQ(info.attribs.file_id, listed[found]) << asked;
    }
    EXPECT_EQ(listed.size(), 5u);
    // No entry is spelled X.TXT, so the lookup falls back to the one equal but for case. The
    // upper-case file is reached only with its version.
    EXPECT_EQ(read_path(*media, "X.TXT"), "lower");
    EXPECT_EQ(read_path(*media, "X.TXT;1"), "upper");
}

TEST(Iso9660, EscapeSequencesChooseTheNameEncoding) {
    const struct {
        // The kinds are 1 for a primary, 2 for a supplementary and 3 for an enhanced descriptor.
        // With an empty field, kind 2 means ansi and kind 3 means utf8.
        u32 kind;
        const char* escapes;
        // A 0 stands for a sequence that is not supported. The field must match as a whole: %/E is
        // known, but %/EX and the unfinished %/ are not.
        u32 encoding;
    } cases[] = {
        {1, "%/E", name_encoding::ansi},  // a primary descriptor has none
        {2, "", name_encoding::ansi},
        {3, "", name_encoding::utf8},
        {2, "%/@", name_encoding::ucs2},
        {2, "%/C", name_encoding::ucs2},
        {3, "%/E", name_encoding::ucs2},
        {2, "%/G", name_encoding::utf8},
        {2, "%/H", name_encoding::utf8},
        {2, "%/I", name_encoding::utf8},
        {2, "%/EX", 0},
        {2, "%/", 0},
        {2, "%/F", 0},
    };
    for (const auto& c : cases) {
        // The zeroed sector matters: `strlen` leaves the terminator out of the copy, so the zeros
        // already in the field are what end the sequence.
        u8 descriptor[2048] = {};
        std::memcpy(descriptor + vd::escape_sequences, c.escapes, std::strlen(c.escapes));
        EXPECT_EQ(name_encoding_of(c.kind, descriptor), c.encoding) << c.kind << " " << c.escapes;
    }
    // The field's last byte ends it whatever it holds.
    u8 full[2048] = {};
    std::memset(full + vd::escape_sequences, 'x', vd::escape_sequences_size);
    EXPECT_EQ(name_encoding_of(2, full), 0u);
}

TEST(Iso9660, LabelsInEachEncodingLoseTrailingSpaces) {
    const struct {
        u32 encoding;
        std::string identifier;
        std::u16string label;
    } cases[] = {
        {name_encoding::ucs2, iso_fixture::ucs2(u"Setup Disc      "), u"Setup Disc"},
        {name_encoding::utf8,
         "Gr\xC3\xBC\xC3\x9F"
         "e    ",
         u"Gr\u00FC\u00DFe"},
        {name_encoding::ansi, "CDROM", u"CDROM"},
        {name_encoding::ansi, std::string(32, ' '), u""},
    };
    for (const auto& c : cases) {
        u8 identifier[32];
        // Short identifiers get the blank padding of a 32-byte field. The ucs2 case has to fill
        // the field itself with 16 units, because two padding bytes 0x20 0x20 would pair into the
        // character U+2020 and not into a space.
        std::memset(identifier, ' ', 32);
        std::memcpy(identifier, c.identifier.data(), c.identifier.size());
        char16_t label[label_units];
        decode_label(c.encoding, identifier, label);
        // Building the string from the array needs a terminated label, also when trimming 32
        // blanks leaves nothing.
        EXPECT_EQ(std::u16string(label), c.label) << c.identifier;
    }
}

// The name takes 2 + 1 + 2 + 1 + 4 + 4 = 14 bytes in UTF-8; the emoji is a surrogate pair on input
// and one 4-byte sequence on output. With a buffer of 6 bytes the result is 5, the first three
// characters: the blank after them would be the sixth byte, and the name does not take the
// buffer's last byte.
TEST(Iso9660, JolietNamesConvertToUtf8) {
    char16_t wide[200];
    char out[500];
    const std::string name = iso_fixture::ucs2(u"\u00C9t\u00E9 \U0001F600.txt");
    const u32 n = identifier_to_utf8(name_encoding::ucs2, reinterpret_cast<const u8*>(name.data()),
                                     u32(name.size()), wide, out, sizeof(out));
    EXPECT_EQ(std::string(out, n), "\xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80.txt");
    // An odd byte count leaves the last byte out.
    EXPECT_EQ(identifier_to_utf8(name_encoding::ucs2, reinterpret_cast<const u8*>("\0A\0"), 3, wide,
                                 out, sizeof(out)),
              1u);
    // A long name is cut at a whole character.
    EXPECT_EQ(identifier_to_utf8(name_encoding::ucs2, reinterpret_cast<const u8*>(name.data()),
                                 u32(name.size()), wide, out, 6),
              5u);
}

TEST(Iso9660, Dates) {
    const struct {
        const char* digits;
        // Counted in quarter hours ahead of UTC and subtracted: 4 turns 03:04 into 02:04, and -8
        // turns it into 05:04. With 8, the first moment of 1601 would fall two hours before the
        // epoch and gives 0.
        i8 offset;
        const char* expected;
    } dec_cases[] = {
        {"2020010203040512", 0, "2020-01-02 03:04:05.120"},
        {"2020010203040512", 4, "2020-01-02 02:04:05.120"},
        {"2020010203040512", -8, "2020-01-02 05:04:05.120"},
        {"0000000000000000", 0, "0"},
        {"2021022900000000", 0, "0"},  // no such day
        {"2020010224000000", 0, "0"},
        {"1601010100000000", 8, "0"},  // before 1601 once the offset is taken off
        {"20200102 3040500", 0, "0"},  // a blank is no digit
    };
    for (const auto& c : dec_cases) {
        // Sixteen digits and the offset byte make the 17 bytes. The last two digits are hundredths
        // of a second, so 12 prints as .120.
        const std::array<u8, 17> d = iso_fixture::dec_date(c.digits, c.offset);
        EXPECT_EQ(time_text(IsoFs::DecDateTimeToFileTime(d.data())), c.expected) << c.digits;
    }
    const struct {
        // The first byte counts years from 1900, so 120 is 2020 and 99 is 1999. The last is a
        // signed offset in quarter hours: 0xD8 is -40, or ten hours, which carries 23:59:59 on New
        // Year's Eve over to 09:59:59 on 1 January 2000.
        std::array<u8, 7> date;
        const char* expected;
    } recording_cases[] = {
        {{120, 1, 2, 3, 4, 5, 0}, "2020-01-02 03:04:05.000"},
        {{99, 12, 31, 23, 59, 59, 0xD8}, "2000-01-01 09:59:59.000"},  // 10 hours behind UTC
        {{0, 0, 0, 0, 0, 0, 0}, "0"},
        {{120, 13, 1, 0, 0, 0, 0}, "0"},
    };
    for (const auto& c : recording_cases)
        EXPECT_EQ(time_text(IsoFs::RecordingDateToFileTime(c.date.data())), c.expected);
}

// Hostile directories: each keeps the children before its fault and records 11.
TEST(Iso9660, MalformedDirectoriesEndWith11AndKeepWhatWasRead) {
    const struct {
        std::vector<u8> (*fixture)();
        const char* shows;
        const char* directory;
        const char* names;
        // The status belongs to the listed directory alone. In the row with 18 the root was read
        // to its end, although its child LOOP points back at it; the 11 appears on LOOP once that
        // one is read.
        u32 status;
    } cases[] = {
        {iso_fixture::bad_record_too_short, "a record below 34 bytes", "", "GOOD.TXT", 11},
        {iso_fixture::bad_record_crosses_sector, "a record past its sector", "",
         "F01 F02 F03 F04 F05 F06 F07 F08 GOOD.TXT", 11},
        {iso_fixture::bad_identifier_beyond_record, "an identifier past its record", "", "GOOD.TXT",
         11},
        {iso_fixture::bad_record_location_overflow, "data behind sector 0xFFFFFFFF", "", "GOOD.TXT",
         11},
        {iso_fixture::bad_huge_directory_length, "a root of 4 GiB in 24 sectors", "", "GOOD.TXT",
         11},
        {iso_fixture::bad_directory_is_ancestor, "a directory at its parent's extent", "",
         "DEEP/ GOOD.TXT LOOP/", 18},
        {iso_fixture::bad_directory_is_ancestor, "", "LOOP", "", 11},
        {iso_fixture::bad_directory_is_ancestor, "a directory at its grandparent's extent",
         "DEEP/BACK", "", 11},
        {iso_fixture::bad_extent_beyond_image, "a directory beyond the image end", "FARDIR", "",
         11},
    };
    for (const auto& c : cases) {
        MediaPtr media = open_media(c.fixture());
        ASSERT_TRUE(media);
        // The listing comes first, so the status compared below is that of a directory already
        // walked.
        EXPECT_EQ(names_at(*media, c.directory), c.names) << c.shows;
        ASSERT_NE(node_at(*media, c.directory), nullptr) << c.shows;
        EXPECT_EQ(node_at(*media, c.directory)->status, c.status) << c.shows;
    }
}

TEST(Iso9660, OfDirectoriesSharingAnExtentOnlyTheFirstWalkedReadsIt) {
    MediaPtr media = open_media(iso_fixture::bad_directories_share_extent());
    ASSERT_TRUE(media);
    // TWIN2 is listed first on purpose: the first directory walked claims the shared extent, and
    // TWIN1 then shows no names and records the fault. Swapping these two lines changes which of
    // them holds INSIDE.TXT.
    EXPECT_EQ(names_at(*media, "TWIN2"), "INSIDE.TXT");
    EXPECT_EQ(names_at(*media, "TWIN1"), "");
    EXPECT_EQ(node_at(*media, "TWIN1")->status, err::bad_format);
}

TEST(Iso9660, AWalkOfACyclicTreeEnds) {
    MediaPtr media = open_media(iso_fixture::bad_directory_is_ancestor());
    ASSERT_TRUE(media);
    const std::map<std::string, TreeEntry> tree = media_tree(*media);
    std::string paths;
    for (const auto& [path, entry] : tree) paths += path + " ";
    // LOOP and DEEP/BACK lead back to directories above them, so they show no children and the
    // walk stops after four paths. The map sorts the paths, whatever order the walk took.
    EXPECT_EQ(paths, "DEEP DEEP/BACK GOOD.TXT LOOP ");
}

TEST(Iso9660, DataBeyondTheImageEndReadsWith11) {
    MediaPtr media = open_media(iso_fixture::bad_extent_beyond_image());
    ASSERT_TRUE(media);
    // Files with unreachable data are still listed. The fault shows only when their data is read,
    // and then no bytes are delivered.
    EXPECT_EQ(names_at(*media, ""), "EDGE.BIN FAR.BIN FARDIR/ GOOD.TXT");
    for (const char* path : {"FAR.BIN", "EDGE.BIN"}) {
        err_t error = 0;
        EXPECT_EQ(read_path(*media, path, &error), "") << path;
        EXPECT_EQ(error, err::bad_format) << path;
    }
    EXPECT_EQ(read_path(*media, "GOOD.TXT"), "good");
}

TEST(Iso9660, ARootThatCannotBeAddressedIsIgnored) {
    MediaPtr media = open_media(iso_fixture::bad_root_location_overflow());
    ASSERT_TRUE(media);
    // Losing its root costs the volume its directory under .$media too, but the open still
    // succeeds and image.iso is listed.
    EXPECT_EQ(media->Root(), nullptr);
    EXPECT_EQ(names_at(*media, ".$media"), "image.iso");
}

}  // namespace
