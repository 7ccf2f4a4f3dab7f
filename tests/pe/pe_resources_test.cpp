#include "tools/pe/pe_resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/pe/pe_fixture_test_support.h"
#include "tests/support/test_alloc.h"
#include "tools/pe/pe_checksum.h"

namespace {

// Listed in tree order, the text type before the number 24, because fixture_tree takes its
// resources that way. A text that is not empty wins over the number beside it, so the 0 next to
// MYTYPE goes unused.
const std::vector<FixtureResource> stub_resources = {
    {u"MYTYPE", 0, u"", 7, 0x409, "typed data"},
    {u"", 24, u"", 1, 0x409, "<assembly/>"},
};

std::u16string text_of(const PeResourceId& id) { return {id.text, id.length}; }
std::string data_of(const PeResource& r) { return {reinterpret_cast<const char*>(r.data), r.size}; }

// The resource points at `value` without copying it here, so callers pass literals, which outlive
// the editor. The size leaves out the terminating zero: "1" gives 1 byte. The lower-case type
// comes back as OPTION after a write, which the tests check.
PeResource option(const char16_t* name, const char* value) {
    return {pe_resource_text(u"option"),        pe_resource_text(name),
            pe_resource_number(0x409),          0,
            reinterpret_cast<const u8*>(value), u32(std::char_traits<char>::length(value))};
}

// One round trip with the storage it needs. `pool` is declared first and so destroyed last, after
// the editors that were opened with it.
struct Edited {
    kv_mp_c pool;
    PeResourceEditor editor{};
    PeWritten written{};
    std::vector<u8> out;
    PeResourceEditor reread{};

    // Opens `image`, adds an OPTION resource, writes and reopens the result.
    err_t run(const std::vector<u8>& image, PeWriteOptions options = {}) {
        // Zero is success, so the first failing step ends the run and its code is returned. When
        // one of the first three steps fails, `out` and `reread` stay empty, and a test must not
        // read fields from `out`.
        if (err_t e = pe_resources_open(image.data(), u32(image.size()), pool, &editor)) return e;
        if (err_t e = pe_resources_set(editor, option(u"run_exe", "zdqinst.exe"))) return e;
        if (err_t e = pe_resources_write(editor, options, &written)) return e;
        out.assign(written.bytes, written.bytes + written.size);
        return pe_resources_open(out.data(), u32(out.size()), pool, &reread);
    }
};

// `at` counts from the start of the optional header. The fields read through it, at 8, 56 and 64,
// lie at the same place in PE32 and PE32+, so callers need not tell the two apart.
u32 optional_field(const std::vector<u8>& b, u32 at) { return load32(b, fixture_optional_at + at); }

// A tree out of order, with a resource twice, is read in the tree's order, the first one kept.
TEST(PeResources, ReadsTypesNamesAndLanguagesAsTextsOrNumbers) {
    // Three resources go in and two remain: the number type stands in front of MYTYPE, and MYTYPE
    // comes a second time with the same name and language. The text "again" must therefore not
    // show up.
    const std::vector<FixtureResource> unordered = {
        stub_resources[1], stub_resources[0], {u"MYTYPE", 0, u"", 7, 0x409, "again"}};
    const std::vector<u8> image = fixture_stub(unordered, true).build();
    kv_mp_c pool;
    PeResourceEditor editor{};
    ASSERT_EQ(pe_resources_open(image.data(), u32(image.size()), pool, &editor), 0u);
    ASSERT_EQ(editor.count, 2u);
    EXPECT_EQ(text_of(editor.resources[0].type), u"MYTYPE");
    // A null text is what tells a number id from a text id.
    EXPECT_EQ(editor.resources[0].name.text, nullptr);
    EXPECT_EQ(editor.resources[0].name.number, 7);
    EXPECT_EQ(editor.resources[0].language.number, 0x409);
    EXPECT_EQ(data_of(editor.resources[0]), "typed data");
    EXPECT_EQ(editor.resources[1].type.number, pe_type_manifest);
    EXPECT_EQ(data_of(editor.resources[1]), "<assembly/>");
}

// The resource section last: rewritten where it was. Not last: a new last section, the old
// sections' bytes untouched. Both for PE32 and PE32+.
TEST(PeResources, RewritesTheLastSectionOrAppendsOne) {
    for (const bool plus : {false, true}) {
        for (const bool rsrc_last : {true, false}) {
            SCOPED_TRACE(testing::Message() << "plus " << plus << ", last " << rsrc_last);
            PeFixture f = fixture_stub(stub_resources, rsrc_last);
            f.plus = plus;
            // Data entries in a tree hold virtual addresses, not offsets, so the tree is rebuilt
            // for the address section 1 has once `plus` is set.
            f.sections[1].data = fixture_tree(stub_resources, fixture_section_address(f, 1));
            const std::vector<u8> image = f.build();
            Edited e;
            ASSERT_EQ(e.run(image), 0u);
            const u32 count = u32(f.sections.size());
            // With .rsrc last there are two sections and the count stays 2. With .reloc behind it
            // there are three, and the appended one makes 4.
            const u32 new_count = rsrc_last ? count : count + 1;
            EXPECT_EQ(load16(e.out, fixture_coff_at + 6), new_count);

            const u32 section = rsrc_last ? 1 : count;
            // A section table entry has 40 bytes: the name in the first 8, then the virtual size
            // at 8, the address at 12, the raw size at 16 and the raw offset at 20. `section` is
            // the index of the entry that now holds the resources.
            const u32 entry = fixture_section_table_at(f) + 40 * section;
            const u32 address = load32(e.out, entry + 12);
            const u32 virtual_size = load32(e.out, entry + 8);
            const u32 raw_size = load32(e.out, entry + 16);
            const u32 raw_offset = load32(e.out, entry + 20);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e.out[entry])), ".rsrc");
            EXPECT_EQ(address, rsrc_last ? fixture_section_address(f, 1)
                                         : fixture_section_address(f, count));
            // Index `count` is one past the old sections, so an appended section must start right
            // where their data ended.
            EXPECT_EQ(raw_offset,
                      rsrc_last ? fixture_section_offset(f, 1) : fixture_section_offset(f, count));
            // Raw data is padded to the file alignment while the virtual size is the exact length,
            // so the raw size is a multiple of 512 and never the smaller of the two.
            EXPECT_EQ(raw_size % 512, 0u);
            EXPECT_GE(raw_size, virtual_size);
            EXPECT_EQ(e.out.size(), raw_offset + raw_size);
            const u32 directories = fixture_directories_at(f);
            // The resource directory is number 2 and a directory takes 8 bytes, hence the address
            // at 16 and the size at 20.
            EXPECT_EQ(load32(e.out, directories + 16), address);
            EXPECT_EQ(load32(e.out, directories + 20), virtual_size);
            // The size of the image is the end of the last section rounded up to the section
            // alignment. With address 8192 and size 300, (8192 + 300 + 4095) / 4096 is 3, which
            // gives 12288.
            EXPECT_EQ(optional_field(e.out, 56), (address + virtual_size + 4095) / 4096 * 4096);
            const u32 checksum = optional_field(e.out, 64);
            EXPECT_NE(checksum, 0u);
            // The last argument is the position of the checksum field itself. The sum leaves that
            // field out, so it can be recomputed over bytes that already carry the result.
            EXPECT_EQ(pe_checksum(e.out.data(), u32(e.out.size()), fixture_optional_at + 64),
                      checksum);
            // Compared over all 8 bytes, since ".oldrsrc" fills the name field and leaves no
            // terminating zero to stop at. The old section keeps its entry and only its name gives
            // way to the new .rsrc.
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(&e.out[fixture_section_table_at(f) + 40]),
                            8),
                rsrc_last ? std::string(".rsrc\0\0\0", 8) : ".oldrsrc");
            // Nothing in front of the rewritten section changed but the headers.
            const u32 kept = rsrc_last ? raw_offset : u32(image.size());
            // The comparison starts behind the headers, where the section count, sizes and
            // checksum do change. For an appended section it covers the whole old file.
            EXPECT_TRUE(std::equal(image.begin() + f.headers_size, image.begin() + kept,
                                   e.out.begin() + f.headers_size));

            // The two resources of the stub and the added one. MYTYPE sorts before OPTION, and the
            // number 24 follows both texts.
            ASSERT_EQ(e.reread.count, 3u);
            EXPECT_EQ(text_of(e.reread.resources[0].type), u"MYTYPE");
            EXPECT_EQ(text_of(e.reread.resources[1].type), u"OPTION");
            EXPECT_EQ(text_of(e.reread.resources[1].name), u"RUN_EXE");
            EXPECT_EQ(data_of(e.reread.resources[1]), "zdqinst.exe");
            EXPECT_EQ(data_of(e.reread.resources[2]), "<assembly/>");
        }
    }
}

TEST(PeResources, SizeOfInitializedDataFollowsTheResourceSection) {
    for (const bool rsrc_last : {true, false}) {
        PeFixture f = fixture_stub(stub_resources, rsrc_last);
        std::vector<u8> image = f.build();
        // A known start value, large enough that taking the old section's raw size away cannot go
        // below zero.
        store32(image, fixture_optional_at + 8, 0x10000);
        Edited e;
        ASSERT_EQ(e.run(image), 0u);
        const u32 section = rsrc_last ? 1 : u32(f.sections.size());
        const u32 raw_size = load32(e.out, fixture_section_table_at(f) + 40 * section + 16);
        // 56 is entry 1 (40) plus its raw size field (16). When a section is appended the old one
        // stays in the file, so nothing is subtracted.
        const u32 old_raw = rsrc_last ? load32(image, fixture_section_table_at(f) + 56) : 0;
        // If the old section had 512 raw bytes and the new one 1024, the field would go from 65536
        // to 65536 - 512 + 1024 = 66048. When appending, the 1024 would simply be added.
        EXPECT_EQ(optional_field(e.out, 8), 0x10000 - old_raw + raw_size);
    }
}

// The new section's table entry must fit in front of the first section's data and inside
// the headers, in bytes nobody uses.
TEST(PeResources, RefusesANewSectionWithoutRoomForItsEntry) {
    // .rsrc is not last here, so writing has to append a section and needs a fourth table entry.
    PeFixture f = fixture_stub(stub_resources, false);
    // The end of the three entries present, which is where the fourth would begin.
    const u32 table_end = fixture_section_table_at(f) + 40 * 3;
    struct Case {
        const char* shows;
        std::function<void(PeFixture&, std::vector<u8>&)> change;
        err_t expected;
    };
    // The new entry would take the 40 bytes from table_end to table_end + 39. Headers that end at
    // table_end leave it no room at all, and a single byte set at the far end already counts as
    // used. The unchanged image shows that the refusals come from these changes.
    const Case cases[] = {
        {"room", [](PeFixture&, std::vector<u8>&) {}, err::success},
        {"headers end at the table",
         [&](PeFixture&, std::vector<u8>& b) { store32(b, fixture_optional_at + 60, table_end); },
         err::not_supported},
        {"bytes in the slot", [&](PeFixture&, std::vector<u8>& b) { b[table_end + 39] = 1; },
         err::not_supported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        PeFixture g = f;
        std::vector<u8> image = g.build();
        c.change(g, image);
        Edited e;
        // `run` returns the first error of its steps, so this check does not say which of them
        // refuses.
        EXPECT_EQ(e.run(image), c.expected);
    }
}

TEST(PeResources, DropsTheCertificateTableAndRefusesOtherAppendedBytes) {
    const std::vector<u8> certificate = {16, 0, 0, 0, 0, 2, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* shows;
        std::vector<u8> overlay, certificate;
        bool drop;
        err_t expected;
        bool signature_dropped, overlay_dropped;
    };
    // A certificate is dropped without asking and reported, because a signature no longer matches
    // a rewritten file. Other appended bytes stop the write with more_data unless drop_overlay is
    // set, also when a certificate follows them.
    const Case cases[] = {
        {"nothing behind", {}, {}, false, err::success, false, false},
        {"signed", {}, certificate, false, err::success, true, false},
        {"a container behind the sections",
         std::vector<u8>(64, 'c'),
         {},
         false,
         err::more_data,
         false,
         false},
        {"a container in front of the table", std::vector<u8>(64, 'c'), certificate, false,
         err::more_data, false, false},
        {"dropped on request", std::vector<u8>(64, 'c'), certificate, true, err::success, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        PeFixture f = fixture_stub(stub_resources, true);
        f.overlay = c.overlay;
        f.certificate = c.certificate;
        const std::vector<u8> image = f.build();
        Edited e;
        PeWriteOptions options;
        options.drop_overlay = c.drop;
        ASSERT_EQ(e.run(image, options), c.expected);
        // A refused write left `out` empty, so the field reads below would run outside it.
        if (c.expected != err::success) continue;
        EXPECT_EQ(e.written.signature_dropped, c.signature_dropped);
        EXPECT_EQ(e.written.overlay_dropped, c.overlay_dropped);
        // Directory 4, at 4 * 8 = 32, names the certificate table. Both its offset and its size
        // must be cleared, or the header would point past the new end of the file.
        EXPECT_EQ(load32(e.out, fixture_directories_at(f) + 32), 0u);
        EXPECT_EQ(load32(e.out, fixture_directories_at(f) + 36), 0u);
        const u32 entry = fixture_section_table_at(f) + 40;
        // The file ends with the raw data of its last section, so neither the overlay nor the
        // certificate is left.
        EXPECT_EQ(e.out.size(), load32(e.out, entry + 20) + load32(e.out, entry + 16));
    }
}

TEST(PeResources, ForgetsASymbolTableWhoseBytesAreDropped) {
    PeFixture f = fixture_stub(stub_resources, false);
    f.overlay = std::vector<u8>(40, 's');
    // Index 3 is one past the three sections, so this is the file offset of the first appended
    // byte.
    f.symbol_table = fixture_section_offset(f, 3);
    std::vector<u8> image = f.build();
    store32(image, fixture_coff_at + 12, 2);
    Edited e;
    PeWriteOptions options;
    // Without this the appended bytes would stop the write with more_data.
    options.drop_overlay = true;
    ASSERT_EQ(e.run(image, options), 0u);
    EXPECT_EQ(load32(e.out, fixture_coff_at + 8), 0u);
    EXPECT_EQ(load32(e.out, fixture_coff_at + 12), 0u);
}

// Texts before numbers at every level, texts ordered by their units and numbers ascending, as
// the system's binary search expects; a set of the same type, name and language replaces.
TEST(PeResources, KeepsTheTreeOrderAndReplaces) {
    const std::vector<u8> image = fixture_stub({}, true).build();
    kv_mp_c pool;
    PeResourceEditor editor{};
    ASSERT_EQ(pe_resources_open(image.data(), u32(image.size()), pool, &editor), 0u);
    const u8 x = 'x';
    // Out of order on purpose of the test: the stored order has to be A, AB, B, 2, 5. The
    // lower-case texts must also be folded first, as "b" would otherwise sort behind OPTION.
    const PeResourceId ids[] = {pe_resource_number(5), pe_resource_text(u"b"),
                                pe_resource_number(2), pe_resource_text(u"AB"),
                                pe_resource_text(u"a")};
    // Each of the five ids serves as type and as name, which gives 25 resources and checks the
    // order on both levels.
    for (const PeResourceId& type : ids)
        for (const PeResourceId& name : ids)
            ASSERT_EQ(pe_resources_set(editor, {type, name, pe_resource_number(0), 0, &x, 1}), 0u);
    ASSERT_EQ(pe_resources_set(editor, option(u"Run_Exe", "first")), 0u);
    // Differs from the name before only in case, so it replaces that resource: 25 + 1 = 26 and not
    // 27.
    ASSERT_EQ(pe_resources_set(editor, option(u"RUN_EXE", "second")), 0u);
    EXPECT_EQ(editor.count, 26u);
    const PeResource* found =
        pe_resources_find(editor, pe_resource_text(u"OPTION"), pe_resource_text(u"run_exe"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(data_of(*found), "second");

    PeWritten written{};
    ASSERT_EQ(pe_resources_write(editor, {}, &written), 0u);
    PeResourceEditor reread{};
    ASSERT_EQ(pe_resources_open(written.bytes, written.size, pool, &reread), 0u);
    ASSERT_EQ(reread.count, 26u);
    // The root table as stored: "A", "AB", "B", "OPTION", then 2, 5.
    const std::vector<u8> out(written.bytes, written.bytes + written.size);
    // Entry 1 is .rsrc, and the field at 20 is its raw offset. A newly built fixture serves for
    // the table's place, as the headers keep their layout.
    const u32 tree = load32(out, fixture_section_table_at(fixture_stub({}, true)) + 40 + 20);
    // A resource table starts with 16 bytes, of which 12 holds the count of text entries and 14
    // the count of number entries. The entries of 8 bytes each follow.
    EXPECT_EQ(load16(out, tree + 12), 4);
    EXPECT_EQ(load16(out, tree + 14), 2);
    std::vector<std::u16string> root;
    for (u32 i = 0; i < 6; ++i) {
        const u32 name = load32(out, tree + 16 + 8 * i);
        // The top bit says that the rest is the offset of a text, counted from the start of the
        // tree. There a 16-bit length in units stands in front of the units, with no terminator.
        if (name & 0x80000000u) {
            const u32 at = tree + (name & 0x7FFFFFFF);
            std::u16string text;
            for (u32 k = 0; k < load16(out, at); ++k) text += char16_t(load16(out, at + 2 + 2 * k));
            root.push_back(text);
        } else {
            // Turns a number into one digit, 5 into "5", so that both kinds fit in one list. This
            // works for 0 to 9, which covers the ids used here.
            root.push_back(std::u16string(1, char16_t(u'0' + name)));
        }
    }
    EXPECT_EQ(root, (std::vector<std::u16string>{u"A", u"AB", u"B", u"OPTION", u"2", u"5"}));

    // Names the type in lower case and still finds B. The second call returns 0, so the first
    // really took the resource away.
    EXPECT_EQ(pe_resources_remove(reread, pe_resource_text(u"b"), pe_resource_number(5)), 1u);
    EXPECT_EQ(pe_resources_remove(reread, pe_resource_text(u"b"), pe_resource_number(5)), 0u);
    // An empty text is no valid type, and the set must refuse it.
    EXPECT_EQ(pe_resources_set(reread, {pe_resource_text(u""), pe_resource_number(1),
                                        pe_resource_number(0), 0, nullptr, 0}),
              err::invalid_parameter);
}

TEST(PeResources, OutOfMemoryFailsCleanly) {
    // .rsrc is not last, so the rounds also cover allocations made while appending a section.
    const std::vector<u8> image = fixture_stub(stub_resources, false).build();
    // Each round uses a higher fail_after. There is no upper bound: the loop ends with the first
    // round in which open, set and write all succeed, or at a failed assertion.
    for (u32 fail_after = 0;; ++fail_after) {
        TestAlloc allocator(fail_after);
        PeResourceEditor editor{};
        err_t e = pe_resources_open(image.data(), u32(image.size()), allocator, &editor);
        // Each step runs only after the one before succeeded, so `e` keeps the first error.
        if (e == err::success) e = pe_resources_set(editor, option(u"use_stderr", "1"));
        PeWritten written{};
        if (e == err::success) e = pe_resources_write(editor, {}, &written);
        if (e == err::success) break;
        ASSERT_EQ(e, err::out_of_memory) << fail_after;
        // Holds whether the write itself failed or was never reached: no half-made output is
        // handed out.
        EXPECT_EQ(written.bytes, nullptr);
    }
}

// Malformed images: every number read is checked, and a broken tree is refused.
TEST(PeResources, RefusesMalformedImages) {
    const PeFixture f = fixture_stub(stub_resources, true);
    const u32 o = fixture_optional_at;
    const u32 table = fixture_section_table_at(f);
    const u32 rsrc = table + 40;  // the resource section's entry
    const u32 tree = fixture_section_offset(f, 1);
    const u32 root_entry = tree + 16;  // MYTYPE
    const u32 name_table = tree + 16 + 8 * 2;
    const u32 language_table = name_table + 24;
    const u32 data_entry = tree + 16 + 8 * 2 + 48 * 2;
    using Change = std::function<void(std::vector<u8>&)>;
    struct Case {
        const char* shows;
        Change change;
        err_t expected;
    };
    const Case cases[] = {
        {"shorter than a DOS header", [](std::vector<u8>& b) { b.resize(63); },
         err::bad_exe_format},
        {"no MZ", [](std::vector<u8>& b) { b[1] = 'X'; }, err::bad_exe_format},
        {"PE header beyond the file", [](std::vector<u8>& b) { store32(b, 60, 0xFFFFFFF0); },
         err::bad_exe_format},
        {"PE header offset not a multiple of 4", [](std::vector<u8>& b) { store32(b, 60, 130); },
         err::bad_exe_format},
        {"no PE signature", [](std::vector<u8>& b) { b[fixture_coff_at + 1] = 'X'; },
         err::bad_exe_format},
        {"optional header magic", [&](std::vector<u8>& b) { store16(b, o, 0x107); },
         err::bad_exe_format},
        {"optional header too short for 16 directories",
         [](std::vector<u8>& b) { store16(b, fixture_coff_at + 20, 216); }, err::bad_exe_format},
        {"optional header beyond the file",
         [](std::vector<u8>& b) { store16(b, fixture_coff_at + 20, 0xFFFC); }, err::bad_exe_format},
        {"15 directories", [&](std::vector<u8>& b) { store32(b, o + 92, 15); },
         err::bad_exe_format},
        {"more directories than the header holds",
         [&](std::vector<u8>& b) { store32(b, o + 92, 0x20000000); }, err::bad_exe_format},
        {"file alignment 0", [&](std::vector<u8>& b) { store32(b, o + 36, 0); },
         err::bad_exe_format},
        {"file alignment 513", [&](std::vector<u8>& b) { store32(b, o + 36, 513); },
         err::bad_exe_format},
        {"section alignment below the file alignment",
         [&](std::vector<u8>& b) { store32(b, o + 32, 256); }, err::bad_exe_format},
        // A reader would not find a container behind such sections.
        {"section alignment 32768", [&](std::vector<u8>& b) { store32(b, o + 32, 0x8000); },
         err::bad_exe_format},
        {"section table beyond the file",
         [](std::vector<u8>& b) { store16(b, fixture_coff_at + 6, 0xFFFF); }, err::bad_exe_format},
        {"headers beyond the file", [&](std::vector<u8>& b) { store32(b, o + 60, 0x7FFFFFFF); },
         err::bad_exe_format},
        {"headers end inside the section table",
         [&](std::vector<u8>& b) { store32(b, o + 60, table); }, err::bad_exe_format},
        {"raw data beyond the file", [&](std::vector<u8>& b) { store32(b, rsrc + 16, 0x10000); },
         err::bad_exe_format},
        {"raw data end overflows", [&](std::vector<u8>& b) { store32(b, rsrc + 20, 0xFFFFFE00); },
         err::bad_exe_format},
        {"raw data inside the section table",
         [&](std::vector<u8>& b) { store32(b, rsrc + 20, table); }, err::bad_exe_format},
        // Rewriting the section would have cut the headers short.
        {"headers reaching into section data",
         [&](std::vector<u8>& b) { store32(b, o + 60, tree + 10); }, err::bad_exe_format},
        {"sections overlap in memory", [&](std::vector<u8>& b) { store32(b, rsrc + 12, 0x1200); },
         err::bad_exe_format},
        {"section beyond 32 bits", [&](std::vector<u8>& b) { store32(b, rsrc + 12, 0xFFFFFFF0); },
         err::bad_exe_format},
        {"certificate table beyond the file",
         [&](std::vector<u8>& b) {
             store32(b, fixture_directories_at(f) + 32, u32(b.size()));
             store32(b, fixture_directories_at(f) + 36, 8);
         },
         err::bad_exe_format},
        {"certificate table inside the sections",
         [&](std::vector<u8>& b) {
             store32(b, fixture_directories_at(f) + 32, tree);
             store32(b, fixture_directories_at(f) + 36, 8);
         },
         err::bad_exe_format},
        {"resource directory in no section",
         [&](std::vector<u8>& b) { store32(b, fixture_directories_at(f) + 16, 0x100000); },
         err::bad_format},
        {"resource directory at the section's last byte",
         [&](std::vector<u8>& b) {
             store32(b, fixture_directories_at(f) + 16,
                     load32(b, rsrc + 12) + load32(b, rsrc + 8) - 1);
         },
         err::bad_format},
        {"more root entries than the section holds",
         [&](std::vector<u8>& b) { store16(b, tree + 14, 0xFFFF); }, err::bad_format},
        {"type text beyond the section",
         [&](std::vector<u8>& b) { store32(b, root_entry, 0x80000000u | 0xFFFF); },
         err::bad_format},
        {"type text longer than the section",
         [&](std::vector<u8>& b) { store16(b, tree + (load32(b, root_entry) & 0xFFFF), 0xFFFF); },
         err::bad_format},
        {"type entry pointing at a data entry",
         [&](std::vector<u8>& b) { store32(b, root_entry + 4, data_entry - tree); },
         err::bad_format},
        {"language entry pointing at a table",
         [&](std::vector<u8>& b) { store32(b, language_table + 20, 0x80000000u); },
         err::bad_format},
        {"name table pointing back at the root",
         [&](std::vector<u8>& b) { store32(b, name_table + 20, 0x80000000u); }, err::bad_format},
        {"table offset beyond the section",
         [&](std::vector<u8>& b) { store32(b, root_entry + 4, 0xFFFFFFFFu); }, err::bad_format},
        {"data entry beyond the section",
         [&](std::vector<u8>& b) { store32(b, language_table + 20, 0x7FFFFFFF); }, err::bad_format},
        {"data outside every section", [&](std::vector<u8>& b) { store32(b, data_entry, 0x100); },
         err::bad_format},
        {"data running past its section",
         [&](std::vector<u8>& b) { store32(b, data_entry + 4, 0x10000); }, err::bad_format},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        std::vector<u8> image = f.build();
        c.change(image);
        kv_mp_c pool;
        PeResourceEditor editor{};
        EXPECT_EQ(pe_resources_open(image.data(), u32(image.size()), pool, &editor), c.expected);
        EXPECT_EQ(editor.count, 0u);
    }
}

// Tables shared between entries would multiply the walk; the entries visited together may not
// exceed what the section holds.
TEST(PeResources, BoundsAWalkOverSharedTables) {
    PeFixture f = fixture_stub({}, true);
    // Each table takes 16 + 8 * 40 = 336 bytes, so the tables lie at 0, 336 and 672 and the leaf
    // at 1008. Followed entry by entry this would be 40 + 1600 + 64000 = 65640 visits, for 120
    // stored entries.
    constexpr u32 n = 40;
    constexpr u32 table_bytes = 16 + 8 * n;
    constexpr u32 names = table_bytes, languages = 2 * table_bytes, leaf = 3 * table_bytes;
    // Every type shares one name table, every name one language table: n^3 resources from a
    // section that holds 3n entries.
    std::vector<u8> tree(leaf + 16, 0);
    // All entries are numbers, counted at 14 and ascending from 0. The first two tables point with
    // the top bit set at the table 336 bytes further on, and the last one points with a clear top
    // bit at the leaf.
    for (const u32 table : {0u, names, languages}) {
        store16(tree, table + 14, n);
        for (u32 i = 0; i < n; ++i) {
            store32(tree, table + 16 + 8 * i, i);
            store32(tree, table + 20 + 8 * i,
                    table == languages ? leaf : (0x80000000u | (table + table_bytes)));
        }
    }
    f.sections[1].data = tree;
    const std::vector<u8> image = f.build();
    kv_mp_c pool;
    PeResourceEditor editor{};
    EXPECT_EQ(pe_resources_open(image.data(), u32(image.size()), pool, &editor), err::bad_format);
    // One type with one name: its n languages share the leaf, which is no fault.
    store16(tree, 14, 1);
    // With the counts cut to 1, the walk visits 1 + 1 + 40 = 42 entries, which is within the
    // limit. The bytes of the unused entries stay where they are, so no offset changes.
    store16(tree, names + 14, 1);
    f.sections[1].data = tree;
    const std::vector<u8> single = f.build();
    ASSERT_EQ(pe_resources_open(single.data(), u32(single.size()), pool, &editor), 0u);
    EXPECT_EQ(editor.count, n);
}

}  // namespace
