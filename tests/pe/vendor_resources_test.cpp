// The vendor's resources: .ico files, version resources and manifests, written into small stubs
// and read back with the resource reader.
#include "tools/pe/vendor_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "base/byte_order.h"
#include "tests/pe/pe_fixture_test_support.h"
#include "tools/pe/launcher_stub.h"
#include "tools/pe/manifest.h"

namespace {

// The tests search this text for asInvoker and expect every other byte to come back unchanged, so
// the level must appear in it exactly once.
const std::string manifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>\n"
    "    <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n"
    "  </requestedPrivileges></security></trustInfo>\n"
    "</assembly>\n";

void put16(std::string& s, u32 v) {
    u8 bytes[2];
    store_le16(bytes, u16(v));
    s.append(bytes, bytes + sizeof bytes);
}
void put32(std::string& s, u32 v) {
    u8 bytes[4];
    store_le32(bytes, v);
    s.append(bytes, bytes + sizeof bytes);
}

// An icon's bitmap: a header of 40 bytes, 32-bit pixels and a mask of 4 bytes per row. The height
// in the header is doubled because it counts the pixels and the mask together. For size 16 this
// makes 40 + 1024 + 64 = 1128 bytes.
std::string dib_image(u8 size) {
    std::string image;
    put32(image, 40);
    put32(image, size);
    put32(image, 2u * size);
    put16(image, 1);
    put16(image, 32);
    // Fills the header up to its stated length: 16 bytes are written so far, and 16 + 24 = 40.
    image.append(24, '\0');
    image.append(size_t(size) * size * 4 + size_t(size) * 4, '\x7F');
    return image;
}

// Only the signature is genuine. The text behind it shows that the icon reader accepts a PNG by
// its first 8 bytes and does not decode it.
std::string png_image() { return std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the stream"; }

// An .ico file of `images`, each entry describing its image as `size` pixels square.
std::string ico(const std::vector<std::string>& images, u16 type = 1) {
    std::string file;
    put16(file, 0);
    put16(file, type);
    put16(file, u32(images.size()));
    // Image data starts behind the header of 6 bytes and the entries of 16 each. With two images
    // that is 38, and if the first has 1128 bytes the second starts at 1166.
    u32 offset = u32(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Width and height come from the position in the list and not from the image: 16 for the
        // first, 32 for the second.
        file += char(16 * (i + 1));
        file += char(16 * (i + 1));
        file += '\0';
        file += '\0';
        put16(file, 1);
        put16(file, 32);
        put32(file, u32(images[i].size()));
        put32(file, offset);
        offset += u32(images[i].size());
    }
    for (const std::string& image : images) file += image;
    return file;
}

// The pointer is good only while `s` lives and stays unchanged, so callers pass a named string.
const u8* bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

// A missing resource gives a text of its own, so a failed lookup shows up as a plain mismatch
// instead of a null access.
std::string text_of(const PeResource* r) {
    return r == nullptr ? "(absent)" : std::string(reinterpret_cast<const char*>(r->data), r->size);
}

TEST(IconFile, ReadsEveryImage) {
    const std::string file = ico({dib_image(16), png_image()});
    std::vector<IconImage> images;
    ASSERT_EQ(icon_file_parse(bytes(file), u32(file.size()), &images), 0u);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(images[0].data), images[0].size),
              dib_image(16));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(images[1].data), images[1].size),
              png_image());
    // `entry` gives the bytes of the directory entry, and its first byte is the width, which `ico`
    // set to 32 for the second image.
    EXPECT_EQ(images[1].entry[0], 32);
}

TEST(IconFile, RefusesWhatIsNoIconFile) {
    const std::string good = ico({dib_image(16)});
    std::string beyond = good;
    // Raises the offset from 22 to 240. The 1128 bytes of the image would then end at 1368, while
    // the file has 1150.
    beyond[6 + 12] = char(0xF0);  // the data's offset past the end
    std::string too_long = good;
    // Raises the size from 1128 (0x468) to 1279 (0x4FF), so the data would end at 22 + 1279 =
    // 1301.
    too_long[6 + 8] = char(0xFF);  // the data's size past the end
    const struct {
        std::string file;
        const char* shows;
    } cases[] = {
        {"", "empty"},
        {good.substr(0, 5), "a header cut short"},
        {ico({dib_image(16)}, 2), "a cursor file"},
        {ico({}), "no image"},
        {good.substr(0, 6 + 8), "a directory cut short"},
        {beyond, "an image outside the file"},
        {too_long, "an image running past the end"},
        {ico({std::string(64, 'x')}), "image data neither PNG nor a DIB"},
        {ico({std::string("\x89PNG", 4)}), "a PNG signature cut short"},
    };
    for (const auto& c : cases) {
        std::vector<IconImage> images;
        EXPECT_EQ(icon_file_parse(bytes(c.file), u32(c.file.size()), &images), err::bad_format)
            << c.shows;
        EXPECT_TRUE(images.empty()) << c.shows;
    }
}

TEST(VersionNumber, TakesUpToFourNumbersOf16Bits) {
    // The numbers fill the value from the top, 16 bits each, and those left out count as 0: "2.1"
    // is 0x0002 and 0x0001 in front of 32 zero bits. 65536 is the first number too large for its
    // place, and the row of nines does not even fit in 64 bits.
    const struct {
        const char* text;
        bool good;
        u64 value;
    } cases[] = {
        {"2", true, 0x0002000000000000},
        {"2.1", true, 0x0002000100000000},
        {"1.2.3.4", true, 0x0001000200030004},
        {"65535.0.0.65535", true, 0xFFFF00000000FFFF},
        {"", false, 0},
        {"1.", false, 0},
        {".1", false, 0},
        {"1..2", false, 0},
        {"1.2.3.4.5", false, 0},
        {"65536", false, 0},
        {"99999999999999999999", false, 0},
        {"1.2a", false, 0},
        {" 1", false, 0},
        {"-1", false, 0},
        {"v1", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at 7 so that a refused text is seen to set the value to 0 and not merely to leave
        // it alone.
        u64 value = 7;
        EXPECT_EQ(version_number_parse(c.text, &value), c.good) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(VersionResource, ReadsBackWhatItBuilds) {
    VersionFacts facts;
    facts.file_version = 0x0002000100000007;
    facts.product_version = 0x0002000100000000;
    facts.strings = {{u"ProductName", u"Road Atlas"},
                     {u"CompanyName", u"Ünïcode Maps"},
                     {u"OriginalFilename", u"setup.exe"},
                     {u"LegalCopyright", u""}};
    std::vector<u8> block;
    ASSERT_EQ(version_resource_build(facts, &block), 0u);
    EXPECT_EQ(block.size() % 4, 0u);
    VersionFacts read;
    ASSERT_EQ(version_resource_read(block.data(), u32(block.size()), &read), 0u);
    EXPECT_EQ(read.file_version, facts.file_version);
    EXPECT_EQ(read.product_version, facts.product_version);
    ASSERT_EQ(read.strings.size(), facts.strings.size());
    for (size_t i = 0; i < facts.strings.size(); ++i) {
        EXPECT_EQ(read.strings[i].key, facts.strings[i].key);
        EXPECT_EQ(read.strings[i].value, facts.strings[i].value);
    }
    // Every cut of the block and every wrong length is refused or read within its bytes.
    for (u32 size = 0; size < block.size(); ++size)
        EXPECT_EQ(version_resource_read(block.data(), size, &read), err::bad_format) << size;
    for (u32 at = 0; at + 1 < block.size(); at += 2) {
        std::vector<u8> damaged = block;
        damaged[at] ^= 0xFF;
        damaged[at + 1] ^= 0xFF;
        version_resource_read(damaged.data(), u32(damaged.size()), &read);
    }
    // Texts too long for the 16-bit lengths are refused, not written with wrapped lengths.
    facts.strings = {{u"LegalCopyright", std::u16string(32000, u'c')},
                     {u"CompanyName", std::u16string(1000, u'c')}};
    EXPECT_EQ(version_resource_build(facts, &block), err::invalid_parameter);
    EXPECT_TRUE(block.empty());
}

TEST(Manifest, RewritesOnlyTheLevel) {
    std::string out;
    ASSERT_EQ(manifest_set_execution_level(manifest, "requireAdministrator", &out), 0u);
    std::string expected = manifest;
    // 9 is the length of "asInvoker". The new level is longer, so the text behind it has to move
    // without being altered.
    expected.replace(expected.find("asInvoker"), 9, "requireAdministrator");
    EXPECT_EQ(out, expected);
    EXPECT_EQ(manifest_execution_level(out), "requireAdministrator");

    // Covers a namespace prefix, single quotes, another attribute in front, a line break and
    // spaces around the equals sign. All of it must survive the change of level.
    const std::string prefixed =
        "<ms_asmv3:requestedExecutionLevel uiAccess='false'\n level = 'highestAvailable'/>";
    EXPECT_EQ(manifest_execution_level(prefixed), "highestAvailable");
    ASSERT_EQ(manifest_set_execution_level(prefixed, "asInvoker", &out), 0u);
    EXPECT_EQ(out, "<ms_asmv3:requestedExecutionLevel uiAccess='false'\n level = 'asInvoker'/>");

    // No such element, no level attribute, an attribute whose name merely ends in "level", a value
    // without its closing quote, and an empty text. Reading gives an empty level for these, and
    // setting one is refused.
    for (const char* without : {"<assembly/>", "<requestedExecutionLevel uiAccess=\"false\"/>",
                                "<requestedExecutionLevel xlevel=\"asInvoker\"/>",
                                "<requestedExecutionLevel level=\"asInvoker", ""}) {
        EXPECT_EQ(manifest_execution_level(without), "") << without;
        EXPECT_EQ(manifest_set_execution_level(without, "asInvoker", &out), err::bad_format)
            << without;
    }
    EXPECT_TRUE(manifest_is_execution_level("highestAvailable"));
    // The names of the levels are compared with regard to case.
    EXPECT_FALSE(manifest_is_execution_level("requireadministrator"));
}

// Configures a stub with the vendor's resources and reads the result in two ways: as facts and as
// the plain resource list. `pool` is declared first and so outlives the members that were filled
// with its help.
struct Configured {
    kv_mp_c pool;
    LauncherStub stub{};
    VendorFacts facts;
    PeResourceEditor editor{};

    err_t run(const std::vector<u8>& image, const VendorResources& vendor) {
        LauncherSettings settings;
        settings.vendor = vendor;
        // The steps build on each other: the later two read the bytes that configuring left in
        // `stub`, so an error ends the run at once.
        if (err_t e =
                launcher_stub_configure(image.data(), u32(image.size()), settings, {}, pool, &stub))
            return e;
        if (err_t e = pe_resources_open(stub.bytes, stub.size, pool, &editor)) return e;
        return vendor_resources_read(stub.bytes, stub.size, pool, &facts);
    }
};

FixtureResource manifest_resource() { return {u"", 24, u"", 1, 0x409, manifest}; }

TEST(VendorResources, WritesIconVersionAndLevelInPlaceOfTheStubs) {
    const std::vector<FixtureResource> carried = {
        {u"", 3, u"", 1, 0x409, dib_image(48)},
        {u"", 3, u"", 9, 0x409, dib_image(48)},
        {u"", 14, u"", 7, 0x409, std::string(20, '\0')},
        {u"", 16, u"", 1, 0x407, "an old version block"},
        manifest_resource(),
    };
    const std::string file = ico({dib_image(16), png_image()});
    std::vector<IconImage> icon;
    ASSERT_EQ(icon_file_parse(bytes(file), u32(file.size()), &icon), 0u);
    VersionFacts version;
    version.file_version = 0x0003000000000000;
    version.strings = {{u"ProductName", u"Road Atlas"}};
    VendorResources vendor;
    vendor.icon = &icon;
    vendor.version = &version;
    vendor.execution_level = "requireAdministrator";

    Configured c;
    ASSERT_EQ(c.run(fixture_stub(carried, false).build(), vendor), 0u);
    EXPECT_EQ(c.facts.execution_level, "requireAdministrator");
    EXPECT_EQ(c.facts.icon_count, 2u);
    ASSERT_TRUE(c.facts.has_version);
    EXPECT_EQ(c.facts.version.file_version, version.file_version);
    ASSERT_EQ(c.facts.version.strings.size(), 1u);
    EXPECT_EQ(c.facts.version.strings[0].value, u"Road Atlas");

    // Icons 1 and 2 hold the images, the group 1 names them; nothing of the stub's is left.
    u32 icons = 0, groups = 0, versions = 0;
    for (u32 i = 0; i < c.editor.count; ++i) {
        const PeResource& r = c.editor.resources[i];
        icons += r.type.number == pe_type_icon;
        groups += r.type.number == pe_type_group_icon;
        versions += r.type.number == pe_type_version;
    }
    EXPECT_EQ(icons, 2u);
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(versions, 1u);
    EXPECT_EQ(text_of(pe_resources_find(c.editor, pe_resource_number(pe_type_icon),
                                        pe_resource_number(1))),
              dib_image(16));
    EXPECT_EQ(text_of(pe_resources_find(c.editor, pe_resource_number(pe_type_icon),
                                        pe_resource_number(2))),
              png_image());
    const std::string group = text_of(
        pe_resources_find(c.editor, pe_resource_number(pe_type_group_icon), pe_resource_number(1)));
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(group.substr(0, 6), file.substr(0, 6));
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(group.substr(6 + 14 * i, 12), file.substr(6 + 16 * i, 12));
        EXPECT_EQ(u8(group[6 + 14 * i + 12]), i + 1);
    }
}

TEST(VendorResources, LeavesTheStubsWhenNoneAreGiven) {
    const std::vector<FixtureResource> carried = {
        {u"", 3, u"", 1, 0x409, dib_image(16)},
        {u"", 14, u"", 1, 0x409, ico({dib_image(16)}).substr(0, 6) + std::string(14, '\1')},
        {u"", 16, u"", 1, 0x409, "the stub's version block"},
        manifest_resource(),
    };
    Configured c;
    ASSERT_EQ(c.run(fixture_stub(carried, true).build(), {}), 0u);
    EXPECT_EQ(c.facts.execution_level, "asInvoker");
    EXPECT_EQ(c.facts.icon_count, 1u);
    EXPECT_FALSE(c.facts.has_version);  // a block that is no VS_VERSIONINFO
    // A version block that cannot be read is still carried over byte for byte.
    EXPECT_EQ(text_of(pe_resources_find(c.editor, pe_resource_number(pe_type_version),
                                        pe_resource_number(1))),
              "the stub's version block");
    EXPECT_EQ(text_of(pe_resources_find(c.editor, pe_resource_number(pe_type_manifest),
                                        pe_resource_number(1))),
              manifest);
}

TEST(VendorResources, RefusesALevelWithoutAManifest) {
    VendorResources vendor;
    vendor.execution_level = "highestAvailable";
    Configured c;
    // With no manifest there is nothing to set the level in, which gives not_found. A manifest
    // that lacks the level element gives bad_format below, so callers can tell the two apart.
    EXPECT_EQ(c.run(fixture_stub({}, true).build(), vendor), err::not_found);
    Configured levelless;
    EXPECT_EQ(levelless.run(fixture_stub({{u"", 24, u"", 1, 0x409, "<assembly/>"}}, true).build(),
                            vendor),
              err::bad_format);
}

}  // namespace
