#include "tools/pe/launcher_stub.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/byte_order.h"
#include "image/lzma_block_decompressor.h"
#include "tests/pe/pe_fixture_test_support.h"
#include "tools/pe/lzmafile.h"

namespace {

// An absent resource becomes a visible marker, so a comparison can expect it and a failure prints
// it. The explicit size keeps zero bytes inside the data.
std::string bytes_of(const PeResource* r) {
    return r == nullptr ? "(absent)" : std::string(reinterpret_cast<const char*>(r->data), r->size);
}

// What the launcher's LZMA resource loader does with an "lzmafile" body.
std::string unpack(const u8* body, u32 size) {
    LzmaBlockDecompressor* decoder = nullptr;
    u32 unpacked = 0;
    // The size is checked first because the create call receives no length and could read past a
    // short body.
    if (size < lzma_header_size ||
        lzma_block_decompressor_create(body, &decoder, &unpacked) != lzma_result::ok)
        return "(bad header)";
    // The header's announced size fixes the buffer, and the decoder may write no more than that.
    std::string out(unpacked, '\0');
    u32 produced = 0;
    const u32 result = decoder->decode(body + lzma_header_size, size - lzma_header_size, out.data(),
                                       unpacked, &produced);
    decoder->release();
    // Success needs both a good result and the full announced length, so a stream that stops early
    // is reported as bad.
    return result == lzma_result::ok && produced == unpacked ? out : "(bad stream)";
}

// The pool is declared first and so is destroyed last, after the stub and editor that were made
// with it.
struct Configured {
    kv_mp_c pool;
    LauncherStub stub{};
    PeResourceEditor editor{};

    // Configures the image, then opens the result for inspection. The first error ends the run and
    // is returned, and 0 means that both steps worked.
    err_t run(const std::vector<u8>& image, const LauncherSettings& settings) {
        if (err_t e =
                launcher_stub_configure(image.data(), u32(image.size()), settings, {}, pool, &stub))
            return e;
        return pe_resources_open(stub.bytes, stub.size, pool, &editor);
    }
    std::string option(const char16_t* name) const {
        return bytes_of(
            pe_resources_find(editor, pe_resource_text(u"OPTION"), pe_resource_text(name)));
    }
};

const std::string script = "text error_corrupt_title {Setup Media Damaged}\n";

TEST(LauncherStub, WritesTheOptionsAndTheScriptAsTheLauncherReadsThem) {
    LauncherSettings settings;
    settings.run_exe = u"zdqinst.exe";
    settings.use_stderr = true;
    settings.verify_media = true;
    settings.wait_all = true;
    settings.translation_script = reinterpret_cast<const u8*>(script.data());
    settings.translation_script_size = u32(script.size());
    Configured c;
    // With `false` a .reloc section lies behind .rsrc, so the resources have to grow with another
    // section after them.
    ASSERT_EQ(c.run(fixture_stub({}, false).build(), settings), 0u);
    EXPECT_FALSE(c.stub.signature_dropped);
    // The length is spelled out because the text contains zero bytes: 11 characters and the
    // terminator, at two bytes each, make 24.
    EXPECT_EQ(c.option(u"RUN_EXE"), std::string("z\0d\0q\0i\0n\0s\0t\0.\0e\0x\0e\0\0\0", 24));
    EXPECT_EQ(c.option(u"USE_STDERR"), std::string("1\0\0\0", 4));
    EXPECT_EQ(c.option(u"VERIFY_MEDIA"), std::string("1\0\0\0", 4));
    EXPECT_EQ(c.option(u"WAIT_ALL"), std::string("1\0\0\0", 4));
    // A setting that is off gets no resource at all, rather than one holding "0".
    EXPECT_EQ(c.option(u"REQUIRE_ADMINISTRATOR"), "(absent)");
    const PeResource* usertext =
        pe_resources_find(c.editor, pe_resource_text(u"lzmafile"), pe_resource_text(u"usertext"));
    ASSERT_NE(usertext, nullptr);
    EXPECT_EQ(usertext->language.number, pe_language_default);
    EXPECT_EQ(unpack(usertext->data, usertext->size), script);
}

// A stub configured before: settings not given take their resources away, and what the stub
// carried besides (a manifest) stays.
TEST(LauncherStub, ReconfiguringKeepsOtherResourcesAndRemovesUnsetOptions) {
    // The fields are type text, type number, name text, name number, language and data. A number
    // counts where its text is empty, so the last entry is type 24, name 1.
    const std::vector<FixtureResource> carried = {
        {u"LZMAFILE", 0, u"USERTEXT", 0, 0x407, "old script"},
        {u"OPTION", 0, u"USE_STDERR", 0, 0, std::string("1\0\0\0", 4)},
        {u"", 24, u"", 1, 0x409, "<assembly/>"},
    };
    LauncherSettings settings;
    settings.require_administrator = true;
    Configured c;
    ASSERT_EQ(c.run(fixture_stub(carried, true).build(), settings), 0u);
    EXPECT_EQ(c.option(u"USE_STDERR"), "(absent)");
    EXPECT_EQ(c.option(u"RUN_EXE"), "(absent)");
    EXPECT_EQ(c.option(u"REQUIRE_ADMINISTRATOR"), std::string("1\0\0\0", 4));
    EXPECT_EQ(
        pe_resources_find(c.editor, pe_resource_text(u"LZMAFILE"), pe_resource_text(u"USERTEXT")),
        nullptr);
    EXPECT_EQ(bytes_of(pe_resources_find(c.editor, pe_resource_number(24), pe_resource_number(1))),
              "<assembly/>");
    // Three resources were carried, two went away and one was added, which leaves the manifest and
    // the new option.
    EXPECT_EQ(c.editor.count, 2u);
}

TEST(LauncherStub, PassesTheEditorsErrorsOn) {
    PeFixture f = fixture_stub({}, true);
    // Bytes behind the last section are refused with their own error, while 100 zero bytes fail
    // earlier, as no program at all.
    f.overlay = std::vector<u8>(32, 'c');
    Configured c;
    EXPECT_EQ(c.run(f.build(), {}), err::more_data);
    EXPECT_EQ(c.run(std::vector<u8>(100, 0), {}), err::bad_exe_format);
}

// UTF-16LE bytes of `text`, without a terminating zero unit.
std::string utf16le(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        u8 stored[2];
        store_le16(stored, unit);
        bytes.append(stored, stored + sizeof stored);
    }
    return bytes;
}

FixtureResource option(const std::u16string& name, const std::string& data) {
    return {u"OPTION", 0, name, 0, pe_language_default, data};
}

// What the launcher makes of values written by other tools (resource compilers, older
// builds): texts end at the first zero unit or with the data, flags by their value's number.
TEST(LauncherStub, ReadsTheSettingsAsTheLauncherDoes) {
    // Values are read up to their first zero unit, so "1", a zero and "junk" still count as the
    // number 1. "yes" and "TRUE" set a flag, while "maybe" and "0" do not. The two script cases
    // sit on either side of the 13-byte header: 13 bytes are reported as no script, 14 as a script
    // of 14.
    const struct {
        std::vector<FixtureResource> resources;
        const char16_t* run_exe;
        bool use_stderr;
        bool verify_media;
        u32 script_size;
    } cases[] = {
        {{}, u"", false, false, 0},
        // Resource names in tree order: texts by their units.
        {{option(u"RUN_EXE", utf16le(u"zdqinst.exe")), option(u"USE_STDERR", utf16le(u"TRUE")),
          option(u"VERIFY_MEDIA", utf16le(std::u16string(u"1\0junk", 6))),
          option(u"WAIT_ALL", utf16le(u"yes"))},
         u"zdqinst.exe",
         true,
         true,
         0},
        {{option(u"RUN_EXE", utf16le(std::u16string(u"\0", 1))),
          option(u"USE_STDERR", utf16le(u"maybe")), option(u"VERIFY_MEDIA", utf16le(u"0"))},
         u"",
         false,
         false,
         0},
        // A body no longer than the LZMA header is none to the launcher.
        {{{u"LZMAFILE", 0, u"USERTEXT", 0, pe_language_default, std::string(13, 'x')}},
         u"",
         false,
         false,
         0},
        {{{u"LZMAFILE", 0, u"USERTEXT", 0, pe_language_default, std::string(14, 'x')}},
         u"",
         false,
         false,
         14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources.size());
        const std::vector<u8> stub = fixture_stub(c.resources, true).build();
        kv_mp_c pool;
        LauncherStubSettings settings{};
        ASSERT_EQ(launcher_stub_read(stub.data(), u32(stub.size()), pool, &settings), 0u);
        EXPECT_EQ(std::u16string(settings.run_exe), c.run_exe);
        EXPECT_EQ(settings.use_stderr, c.use_stderr);
        EXPECT_EQ(settings.verify_media, c.verify_media);
        EXPECT_EQ(settings.wait_all, c.verify_media);  // set together in these cases
        EXPECT_FALSE(settings.require_administrator);
        EXPECT_EQ(settings.translation_script_size, c.script_size);
    }
}

// The head of a launcher signed after bundling ends before its certificate table: the head is
// read without it, while the whole-file reader still refuses a table outside the bytes.
TEST(LauncherStub, ReadsAHeadWhoseCertificateTableLiesBeyondIt) {
    PeFixture f = fixture_stub({option(u"RUN_EXE", utf16le(u"a.exe"))}, true);
    f.certificate = std::vector<u8>(64, 0x30);
    const std::vector<u8> signed_stub = f.build();
    // The section's data is rounded up to the file alignment, as build() does, so the head ends
    // exactly where the last section's bytes end.
    const u32 raw_size = (u32(f.sections[1].data.size()) + f.file_alignment - 1) /
                         f.file_alignment * f.file_alignment;
    const u32 head_size = fixture_section_offset(f, 1) + raw_size;
    // The 64 certificate bytes close the file, so this makes sure that the head stops before they
    // begin.
    ASSERT_LE(head_size, signed_stub.size() - 64);
    kv_mp_c pool;
    LauncherStubSettings settings{};
    ASSERT_EQ(launcher_stub_read(signed_stub.data(), head_size, pool, &settings), 0u);
    EXPECT_EQ(std::u16string(settings.run_exe), u"a.exe");
    PeResourceEditor editor{};
    // The same bytes and length are refused here, which shows that the tolerance belongs to
    // launcher_stub_read().
    EXPECT_EQ(pe_resources_open(signed_stub.data(), head_size, pool, &editor), err::bad_exe_format);
}

// Incompressible input stays within the bound and unpacks through the launcher's decoder;
// sizes the launcher refuses are refused here.
TEST(Lzmafile, EncodesWithinTheBoundForTheLaunchersDecoder) {
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const u32 size : {1u, 4096u, 300000u}) {
        SCOPED_TRACE(size);
        std::string input(size, '\0');
        for (char& ch : input) ch = char(random());
        std::vector<u8> body(lzmafile_bound(size));
        u32 produced = 0;
        ASSERT_EQ(lzmafile_encode(reinterpret_cast<const u8*>(input.data()), size, body.data(),
                                  u32(body.size()), &produced),
                  0u);
        EXPECT_EQ(body[0], 0x5D);
        // Just the produced bytes are passed on, since the buffer has the size of the upper bound.
        EXPECT_EQ(unpack(body.data(), produced), input);
        // Half of the space the first call used cannot hold the result. The count must then fall
        // back to 0, so that no caller takes a partial body for a whole one.
        EXPECT_EQ(lzmafile_encode(reinterpret_cast<const u8*>(input.data()), size, body.data(),
                                  produced / 2, &produced),
                  err::output_full);
        EXPECT_EQ(produced, 0u);
    }
    u8 out[64];
    u32 produced = 1;
    // Both sizes must be refused before any input is read, as `out` has 64 bytes and also serves
    // as the input.
    EXPECT_EQ(lzmafile_encode(out, 0, out, sizeof out, &produced), err::invalid_parameter);
    EXPECT_EQ(lzmafile_encode(out, 0x7FFFFFFF, out, sizeof out, &produced), err::invalid_parameter);
}

}  // namespace
