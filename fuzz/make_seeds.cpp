// Writes the seed corpora of the fuzz targets: make_seeds CORPUS_DIRECTORY [IMAGE...] (one
// folder per target; each IMAGE, a real disc image, becomes a media_fuzz seed). Each seed is laid
// out as its target reads its input (see the target's head comment): formats with their arguments,
// texts, scripts from the script tests, container parts built like the container tests build them,
// blocks made with zlib's and liblzma's own encoders, and the ISO 9660 and UDF fixtures of the
// media tests without their system area. make-seeds.sh runs it with images made by genisoimage and
// mkudffs.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/byte_order.h"
#include "tests/fixtures/iso9660_fixture.h"
#include "tests/fixtures/udf_fixture.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/reader_test_support.h"
#include "tests/pe/pe_fixture_test_support.h"
#include "tools/pe/version_resource.h"

namespace {

using ciso_test::Bytes;

// A seed built field by field, little-endian.
class Seed {
public:
    // Each fixed-width method keeps the low bytes of v and drops the rest without a check, so
    // byte(0x1FF) stores FF. They return a reference to the seed itself, so a chain begun on a
    // temporary Seed() has to be copied or consumed within the same full expression.
    Seed& byte(u64 v) { return number(v, 1); }
    Seed& le16(u64 v) { return number(v, 2); }
    Seed& le32(u64 v) { return number(v, 4); }
    Seed& le64(u64 v) { return number(v, 8); }
    // Takes the string by its length, so zero bytes inside t are stored too; nothing marks where
    // the text ends.
    Seed& text(const std::string& t) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
    // FuzzInput::until_zero stops at the first zero byte, so a text read that way must not hold
    // one: the remainder would be taken for the next fields.
    Seed& zero_ended(const std::string& t) { return text(t).byte(0); }
    // The counterpart of FuzzInput::counted. The length has one byte, so t may have at most 255
    // bytes; with 256 the stored length would be 0 and the text would be read as later fields.
    Seed& counted(const std::string& t) { return byte(t.size()).text(t); }
    Seed& wide_zero_ended(const std::u16string& t) {
        for (char16_t unit : t) le16(unit);
        return le16(0);
    }
    // The length byte counts bytes, not units, which limits t to 127 units. u"+007" is stored as 8
    // followed by eight bytes.
    Seed& wide_counted(const std::u16string& t) {
        byte(t.size() * 2);
        for (char16_t unit : t) le16(unit);
        return *this;
    }
    Seed& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }

    // Public because callers take the finished seed from here, and a few append ranges to it
    // directly.
    Bytes bytes;

private:
    // Stores all eight bytes and appends the first n, which in little-endian order are the low
    // ones: 0x1234 with n = 2 appends 34 12. n must not exceed 8, the size of the buffer.
    Seed& number(u64 v, u32 n) {
        u8 stored[8];
        store_le64(stored, v);
        bytes.insert(bytes.end(), stored, stored + n);
        return *this;
    }
};

// A literal with the zero bytes inside it.
template <size_t N>
std::string bin(const char (&literal)[N]) {
    // N counts the terminator the compiler adds, hence N - 1. Passing the length also keeps the
    // zeros inside: bin("k\0\0\0") gives four bytes, where a plain conversion from const char*
    // would stop after the k.
    return std::string(literal, N - 1);
}

// Set by main before the first seed function runs; write puts each target's folder below it.
std::string root;

// Writes one seed to root/target/name and replaces a file already there, so names must be unique
// within a target. If the file cannot be opened or takes fewer bytes than given, the program ends
// with status 1, leaving the seeds written so far in place.
void write(const char* target, const std::string& name, const Bytes& bytes) {
    const std::string folder = root + "/" + target;
    // The results are ignored because both folders usually exist from an earlier call; a folder
    // that really could not be made shows up when fopen fails. mkdir makes one level at a time, so
    // the parent of root must already exist.
    mkdir(root.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // The null test comes first so that fwrite is not reached without a stream. An empty seed
    // passes, as 0 bytes written equals its size.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// format_fuzz: mode, capacity, format, arguments.
void format_seeds() {
    constexpr u8 guid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const Bytes guid_bytes(guid, guid + 16);
    struct Narrow {
        const char* name;
        Seed seed;
    };
    // The arguments follow in the order in which the conversions take them: "[%*.*d]" has the
    // width -12, the precision 5 and the value 77 behind it, four bytes each. A conversion added
    // without its argument shifts the fields after it. Literals are split where the next character
    // would be drawn into an escape: "\x9F" followed directly by e would be one hex escape, and
    // "\0" followed by 2 an octal one.
    const Narrow narrow[] = {
        {"folder-name",
         Seed().byte(0).le16(64).zero_ended("%s-%I64i").counted("setup").le64(133000000000000000)},
        {"flags-widths", Seed()
                             .byte(0)
                             .le16(40)
                             .zero_ended("%-10.5s|%08.3x|%#o|%+d")
                             .counted("abcdefgh")
                             .le32(0xBEEF)
                             .le32(8)
                             .le32(u32(-42))},
        {"star-width-precision",
         Seed().byte(0).le16(32).zero_ended("[%*.*d]").le32(u32(-12)).le32(5).le32(77)},
        {"guids", Seed()
                      .byte(0)
                      .le16(80)
                      .zero_ended("%r %R")
                      .byte(0)
                      .raw(guid_bytes)
                      .byte(0)
                      .raw(guid_bytes)},
        {"times", Seed()
                      .byte(0)
                      .le16(80)
                      .zero_ended("%T|%t|%I32t")
                      .le64(132000000000000000)
                      .le64(1700000000)
                      .le32(86400)},
        {"characters", Seed()
                           .byte(0)
                           .le16(20)
                           .zero_ended("%c%C%w%I64c")
                           .le32('A')
                           .le32(0xE9)
                           .le32(0x20AC)
                           .le64(0x1F600)},
        {"texts", Seed()
                      .byte(0)
                      .le16(60)
                      .zero_ended("%ls|%hs|%S|%I32s")
                      .counted(bin("w\0i\0d\0e\0"))
                      .counted("narrow")
                      .counted(bin("o\0t\0h\0e\0r\0"))
                      .counted(bin("3\0\0\0"
                                   "2\0\0\0"))},
        {"counts",
         Seed().byte(0).le16(8).zero_ended("abc%nde%hnf%lln%I8n").byte(0).byte(0).byte(0).byte(0)},
        {"pointers-sizes", Seed()
                               .byte(0)
                               .le16(64)
                               .zero_ended("%p %P %llu %I64x")
                               .le64(0x1234)
                               .le64(0xABCD)
                               .le64(~0ull)
                               .le64(0xFEDCBA9876543210)},
        {"not-conversions", Seed().byte(0).le16(32).zero_ended("%5%|%q|%I|%I7d|%").le32(9)},
        {"huge-width",
         Seed().byte(0).le16(16).zero_ended("%2147483647d%.2147483647s").le32(1).counted("x")},
        {"null-pointers",
         Seed().byte(0).le16(32).zero_ended("%s%r%n").byte(255).byte(255).byte(255)},
        {"wide-utf8", Seed()
                          .byte(1)
                          .le16(40)
                          .zero_ended("Gr\xC3\xBC\xC3\x9F"
                                      "e %s %d%%")
                          .counted("x\xF0\x9F\x98\x80y")
                          .le32(5)},
    };
    for (const Narrow& n : narrow) write("format_fuzz", n.name, n.seed.bytes);
    // Here the format itself is stored in 16-bit units and ended by a zero unit, not a zero byte.
    // It holds a surrogate pair and a lone low surrogate, and 0x10FFFF is the highest Unicode code
    // point.
    write("format_fuzz", "wide-units",
          Seed()
              .byte(2)
              .le16(24)
              .wide_zero_ended(u"\xD83D\xDE00|%s|%-6c|\xDC00")
              .counted(bin("t\0\x3D\xD8\0\xDC"))
              .le32(0x10FFFF)
              .bytes);
    struct Value {
        const char* name;
        std::u16string text;
        ::u64 value;
        u32 style;
        u32 digits;
    };
    // The expected value stands beside its text: ~u64(16) is -17 in 64-bit two's complement, so it
    // matches u"-17".
    const Value values[] = {
        {"value-hex", u" 0x1F ", 0x1F, 0x001, 4}, {"value-signed", u"-17", ~::u64(16), 0x002, 0},
        {"value-words", u"Enabled", 1, 0x100, 0}, {"value-no", u"no", 0, 0x004, 0},
        {"value-digits", u"+007", 7, 0, 27},
    };
    // The zero byte behind the capacity sits where the other seeds have their format, as an empty
    // zero-ended one would. The text carries its byte count, so u" 0x1F " is stored as 12 and
    // twelve bytes, and the numbers follow directly.
    for (const Value& v : values)
        write("format_fuzz", v.name,
              Seed()
                  .byte(3)
                  .le16(20)
                  .byte(0)
                  .le32(all_units)
                  .wide_counted(v.text)
                  .le64(v.value)
                  .le32(v.style)
                  .le32(v.digits)
                  .bytes);
}

// text_fuzz: flags, capacity, maxima, A, B.
void text_seeds() {
    struct Pair {
        const char* name;
        std::string a;
        std::string b;
        u32 capacity;
    };
    const Pair pairs[] = {
        {"glob", "*.TXT", "readme.txt", 8},
        {"glob-question", "a?c*e", "abcde", 4},
        {"case-folding",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xCE\xA3",
         "GR\xC3\x9C\xC3\x9F"
         "E \xCF\x82",
         5},
        {"environment", "temp", "PATH=C:\\x\nTEMP=C:\\t\n=C:=C:\\dir\nEMPTY", 16},
        {"malformed-utf8", "\xC3(\xE2\x82\xF0\x9F\x98\x80\xED\xA0\x80\xFF", bin("\x00\xD8\x41\x00"),
         6},
        {"supplementary", "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80", bin("\x3D\xD8\x00\xDE\x00\xDC"), 3},
    };
    // Only a has a length in front, in 16 bits; b runs to the end of the seed and so has to stay
    // last. For "glob" the length is 5, then come "*.TXT" and "readme.txt" with nothing between
    // them.
    for (const Pair& p : pairs)
        write("text_fuzz", p.name,
              Seed()
                  .byte(3)
                  .le16(p.capacity)
                  .le32(all_units)
                  .le32(all_units)
                  .le16(u32(p.a.size()))
                  .text(p.a)
                  .text(p.b)
                  .bytes);
}

// script_fuzz: flags, environment entry, language, insertions, keys, script.
void script_seeds() {
    struct Script {
        const char* name;
        u8 flags;
        std::string script;
    };
    // Scripts are stored as they stand, so "wide-units", which spells its text with two bytes per
    // unit, also needs its own flags value. The backslashes of "\n" are resolved by the C++
    // compiler: the seeds hold real line feeds.
    const Script scripts[] = {
        {"words", 0, "out a{b c}d; out {$x ${y} # $(}\nout $-{\nline 1\nline 2}\nout a $\n b"},
        {"variables", 0,
         "set x 1\nout ${get x}y $x$x\nset a_1 x\nout $a_1. [$nothing]\n"
         "out ${out a; out b}c ${set y 5}$y"},
        {"procedures", 0,
         "set p {out $1-$0 $10}\np hello 2 3 4 5 6 7 8 9 ten\n"
         "set q {set q {out inner}; q}\nq\nset r {exit 3; out no}\nr"},
        {"control", 0,
         "set i 0\nwhile {< $i 5} {set i ${+ $i 1}}\n"
         "if ${= $i 5} {out five} else if 0 {out no} else {out other}\n"
         "if 0 {out a} elsf {out b}"},
        {"commands", 0,
         "out ${len abc} ${cmp a b} ${asciicmpi ABC abc} ${glob a*c abc} "
         "${asciiglobi A?C abc} ${asciiupper abc} ${asciilower ABC} "
         "${asciiupper1 abc} ${asciilower1 ABC} ${! 0} ${&& 1 0} ${|| 1 0}\n"
         "out ${- 7 9} ${* 3 -4} ${/ 7 2} ${% 7 3} ${/ 1 0} ${>= 2 2} ${<> 1 2}\n"
         "parse {set z 3}\nerr $z\nexit 0"},
        {"errors", 0, "out }; out {a\nfoo\nout ${out a\nout b"},
        {"wide-units", 1, bin("o\0u\0t\0 \0\x3D\xD8\0\xDE \0$\0x\0\n\0")},
        {"translation", 4,
         "if ${= $langid DEU} {\n  text error_corrupt_title {Medien defekt}\n}"
         " else {\n  text error_corrupt_title Media %(locale_decimal) %1\n}\n"
         "text k1 {v %1 %2 %(k2)}\ntext k2 {w %(k1) %9 %}\ntext lone"},
    };
    for (const Script& s : scripts) {
        Seed seed;
        // The same fields precede each script, so that the seeds differ in flags and script alone.
        // The wide entry has 15 units and is stored as 30 and thirty bytes. "DEU" is what the
        // translation script compares $langid with, and "k1" and "error_corrupt_title" are names
        // it defines with text. The script has no length and must come last.
        seed.byte(s.flags)
            .wide_counted(u"HOME=C:\\Users\\x")
            .counted("DEU")
            .counted("first")
            .counted("second")
            .counted("k1")
            .counted("error_corrupt_title")
            .text(s.script);
        write("script_fuzz", s.name, seed.bytes);
    }
}

// container_format_fuzz: flags, failing read, parts, part file.
Bytes container_seed(const Bytes& file, u8 flags = 0) {
    Seed seed;
    // The third byte is the number of part entries and must match the entries written below. Each
    // entry takes 1 + 3 * 8 = 25 bytes, so the part file starts at byte 3 + 2 * 25 = 53.
    seed.byte(flags).byte(0).byte(2);
    seed.byte(1).le64(0).le64(96).le64(4096);
    seed.byte(0).le64(0).le64(0).le64(0);
    return seed.raw(file).bytes;
}

// Goes from a bare last part to parts with tables, patches and extensions, then to parts inside an
// executable and inside cabinets. The plain part is built again as the content of both cabinets,
// so a change to its defaults changes three seeds.
void container_seeds() {
    using namespace ciso_test;
    LastPart plain;
    write("container_format_fuzz", "plain-part", container_seed(plain.build()));

    LastPart deflate;
    deflate.media.hash_kind = 1;
    // Must equal the number of entries in blocks below, one of which is deliberately empty and
    // sits between two filled ones.
    deflate.media.block_count = 3;
    deflate.media.compression_method = 1;
    deflate.blocks = {filler(64, 1), Bytes(), filler(2048, 3)};
    deflate.hash_table = filler(32, 5);
    deflate.patch_area = patch_entry(7, filler(20, 6));
    append(deflate.patch_area, patch_entry(9, filler(3, 7), "note"));
    // Taken only now, after the second patch entry has been appended; set any earlier, the size
    // would cover just the first.
    deflate.media.patch_area_size = u32(deflate.patch_area.size());
    deflate.extensions = extension_record(96, 2);
    append(deflate.extensions, locator(deflate.media.media_id, 96 + 64));
    write("container_format_fuzz", "deflate-tables-patches-locator",
          container_seed(deflate.build()));

    LastPart lzma;
    lzma.media.hash_kind = 2;
    lzma.media.block_count = 2;
    // The last block is shorter than the others: 0x1800 is 6144 bytes, or three sectors of 2048,
    // against 32768 for a full block.
    lzma.media.block_size = 0x8000;
    lzma.media.last_block_size = 0x1800;
    lzma.media.compression_method = 3;
    // The standard LZMA properties byte for lc 3, lp 0 and pb 2: (2 * 5 + 0) * 9 + 3 = 93 = 0x5D.
    lzma.media.lzma_properties = 0x5D;
    lzma.blocks = {filler(0x400, 1), filler(0x200, 2)};
    // 64 bytes give each of the two blocks 32, the length of a SHA-256 digest.
    lzma.hash_table = filler(64, 3);
    Bytes exe = Exe::build(0x400);
    append(exe, lzma.build());
    // Signing comes after the container part has been appended and before the second region, so
    // the part lies in front of what signing adds and the second region behind it.
    Exe::sign(exe, {{0x28}, {0x30, 0x200, 2}});
    // The second region starts 8 bytes behind the last entry, on the 32-byte grain.
    exe.resize((exe.size() + 8 + 31) / 32 * 32);
    // The resize above adds between 8 and 39 zero bytes: a file of 1000 bytes grows to (1000 + 39)
    // / 32 * 32 = 1024. The record has to be appended straight afterwards to start on that
    // boundary.
    PartFields second;
    second.stream_offset = 0x600;
    second.part_index = 1;
    append(exe, part_record(second));
    write("container_format_fuzz", "executable-signed-second-part", container_seed(exe, 3));

    Bytes cab = cabinet_head(0, 0, 0);
    append(cab, plain.build());
    write("container_format_fuzz", "cabinet-host", container_seed(cab));
    Bytes cab_split = cabinet_head(192 + 96 + 32, 32, 0);
    append(cab_split, part_record({}));
    append(cab_split, filler(32, 1));
    append(cab_split, filler(64, 2));
    append(cab_split, plain.build());
    write("container_format_fuzz", "cabinet-two-regions", container_seed(cab_split, 1));
}

// codec_fuzz: mode, flags, destination length, parameters, block.
void codec_seeds() {
    using ciso_test::deflate_raw;
    using ciso_test::lzma_raw;
    const Bytes block = ciso_test::filler(2048, 5);
    write("codec_fuzz", "deflate-block",
          Seed().byte(0).byte(0).le32(2048).raw(deflate_raw(block)).bytes);
    // The stream unpacks to 100 bytes while the destination has 4096, so the data ends before the
    // destination is full.
    write("codec_fuzz", "deflate-short-block",
          Seed().byte(0).byte(1).le32(4096).raw(deflate_raw(Bytes(100, 'a'))).bytes);
    write("codec_fuzz", "lzma-block",
          Seed().byte(1).byte(0).le32(2048).byte(0x5D).le32(2048).raw(lzma_raw(block)).bytes);
    // As with deflate, the stream is short: 300 bytes against the 4096 given both as destination
    // length and in the parameters.
    write("codec_fuzz", "lzma-short-block",
          Seed()
              .byte(1)
              .byte(1)
              .le32(4096)
              .byte(0x5D)
              .le32(4096)
              .raw(lzma_raw(Bytes(300, 'b')))
              .bytes);
    const std::string script = "text error_corrupt_title {Medien defekt}\n";
    const Bytes script_stream = lzma_raw(Bytes(script.begin(), script.end()));
    // Behind the destination length comes the 13-byte header of the .lzma file form: the
    // properties byte, the dictionary size in 32 bits and the unpacked size in 64. The raw stream
    // follows without a length. The next seed reuses this stream and changes just the sizes around
    // it.
    write("codec_fuzz", "lzma-resource",
          Seed()
              .byte(2)
              .byte(1)
              .le32(0)
              .byte(0x5D)
              .le32(0x10000)
              .le64(script.size())
              .raw(script_stream)
              .bytes);
    // A header claiming a dictionary and an unpacked size of 2 GiB.
    write("codec_fuzz", "bad-lzma-resource-huge-sizes",
          Seed()
              .byte(2)
              .byte(1)
              .le32(4096)
              .byte(0x5D)
              .le32(0xFFFFFFFF)
              .le64(0x7FFFFFFF)
              .raw(script_stream)
              .bytes);
}

// ciso_reader_fuzz: flags, siblings, reads, the siblings' bytes, the probed file. The reads:
// the first sectors, all of the image checked without a destination, one across the image end
// and one from its middle beyond the end.
Bytes reader_seed(const std::vector<std::pair<u8, Bytes>>& siblings, const Bytes& probed,
                  u8 flags = 0) {
    // Flag bits of a read, stored in the byte in front of its offset and length.
    constexpr u8 no_destination = 1;
    constexpr u8 from_end = 2;
    Seed seed;
    seed.byte(flags).byte(siblings.size());
    // The suffix and length of each sibling come before the reads, their contents after them. Both
    // loops run in the same order, because the contents carry no marks of their own and can be
    // told apart by these lengths alone. The probed file comes last and needs no length.
    for (const auto& [suffix, bytes] : siblings) seed.byte(suffix).le32(bytes.size());
    // Must match the number of reads below, each a flag byte, a 32-bit offset and a 32-bit length.
    seed.byte(4);
    seed.byte(0).le32(0).le32(3 * 2048);
    seed.byte(no_destination).le32(0).le32(0xFFFFFFFF);
    // Starts 100 bytes before the end and asks for 4096, so 3996 of them lie beyond the image.
    seed.byte(from_end).le32(100).le32(4096);
    // Covers bytes 5000 to 24999. That passes the end of the 13288-byte image in the container
    // seeds, but the raw image of 20 sectors, 40960 bytes, holds it whole.
    seed.byte(0).le32(5000).le32(20000);
    for (const auto& sibling : siblings) seed.raw(sibling.second);
    return seed.raw(probed).bytes;
}

void reader_seeds() {
    using namespace ciso_test;
    using reader_test::disc_image;
    // A raw image: the primary volume descriptor and the terminator behind the system area.
    Bytes raw = disc_image(20 * 2048, 2048, 1);
    // Sector 16 starts at byte 32768. The type byte comes first, then the five letters of the
    // identifier and the version 1; copying exactly six bytes leaves out the literal's terminator.
    raw[16 * 2048] = 1;
    std::memcpy(&raw[16 * 2048 + 1], "CD001\x01", 6);
    raw[17 * 2048] = 0xFF;
    std::memcpy(&raw[17 * 2048 + 1], "CD001\x01", 6);
    write("ciso_reader_fuzz", "raw-image", reader_seed({}, raw));

    // Suffix indexes of the target's table: "002", "003".
    constexpr u8 second = 1;
    constexpr u8 third = 2;
    // The size is no multiple of 2048 on purpose: the image ends 1000 bytes into its seventh
    // sector, so the readers meet a partial one.
    const Bytes image = disc_image(6 * 2048 + 1000, 2048, 3, false);
    ContainerSettings s;
    s.image_size = u32(image.size());
    // 300 bytes from 1948 on run to 2247 and so cross the sector boundary at 2048.
    s.patch_area = patch_entry(2048 - 100, filler(300, 1));
    append(s.patch_area, patch_entry(7, filler(40, 2), "note"));
    // Begins 50 bytes before the image end with 150 bytes, so 100 reach beyond it. The offset is
    // derived from image_size, which therefore has to be set first.
    append(s.patch_area, patch_entry(s.image_size - 50, filler(150, 4)));
    const Container stored = encode(image, s);
    write("ciso_reader_fuzz", "plain-stored", reader_seed({}, cut_parts(stored, s, {})[0]));

    // The settings are changed step by step and keep the image size and patches set above. After
    // each change the image has to be encoded again, and cut_parts must get the settings its
    // container was encoded with.
    s.method = 1;
    s.hash_kind = 1;
    const Container deflate = encode(image, s);
    write("ciso_reader_fuzz", "plain-deflate-crc32-handle",
          reader_seed({}, cut_parts(deflate, s, {})[0], 1));
    write("ciso_reader_fuzz", "cabinet-deflate-crc32",
          reader_seed({}, in_cabinet(cut_parts(deflate, s, {})[0], 100)));

    s.method = 3;
    s.hash_kind = 2;
    const Container lzma = encode(image, s);
    // Cut positions are rounded down to the container's grain. Two cuts make three parts: the
    // first is the probed file, the other two its siblings.
    const u64 third_of = ciso_round_down(lzma.tables_at / 3);
    const std::vector<Bytes> parts = cut_parts(lzma, s, {third_of, 2 * third_of});
    write("ciso_reader_fuzz", "siblings-lzma-sha256",
          reader_seed({{second, parts[1]}, {third, parts[2]}}, parts[0]));
    // The same set without parts[1]: the sibling list goes straight to the third suffix.
    write("ciso_reader_fuzz", "siblings-lzma-sha256-part-missing",
          reader_seed({{third, parts[2]}}, parts[0]));
    // An executable keeps its last part in front of its signature and part 0 behind it.
    const std::vector<Bytes> halves = cut_parts(lzma, s, {ciso_round_down(lzma.tables_at / 2)});
    write("ciso_reader_fuzz", "executable-lzma-sha256-two-regions",
          reader_seed({}, in_executable(halves[1], 0x400, 0x28, halves[0])));
    // A split program signed after bundling: the index in front of the signature, the blocks in
    // plain siblings ".000" and ".001"; and with part 1 of another set beside it.
    constexpr u8 first = 0;
    // An index into the target's suffix table, not a part number: ".000" is entry 9, while ".001"
    // is entry 0.
    constexpr u8 zeroth = 9;
    // The second cut lies where the tables begin, rounded down, so the blocks before it go to the
    // first two parts and the tables to the third, which is bundled into the executable.
    const std::vector<u64> cuts = {third_of, ciso_round_down(lzma.tables_at)};
    const std::vector<Bytes> program = cut_parts(lzma, s, cuts);
    const Bytes signed_program = in_executable(program[2], 0x400, 0x28);
    write("ciso_reader_fuzz", "executable-signed-split",
          reader_seed({{zeroth, program[0]}, {first, program[1]}}, signed_program));
    // A copy that differs in the set id alone. Cut at the same places, its part 1 has the position
    // of the genuine one but belongs to another set.
    ContainerSettings other = s;
    other.set_id = make_id(9);
    const Bytes foreign = cut_parts(lzma, other, cuts)[1];
    write("ciso_reader_fuzz", "executable-signed-split-foreign-part",
          reader_seed({{zeroth, program[0]}, {first, foreign}}, signed_program));
}

// resources_fuzz: flags, the OPTION resource (u16 size, bytes), the "lzmafile" resource.
Bytes option_bytes(const std::u16string& text, bool terminated) {
    // Writes the units little-endian whatever the host's byte order. Without the terminator the
    // resource ends right behind its last unit.
    Seed seed;
    for (char16_t unit : text) seed.le16(unit);
    if (terminated) seed.le16(0);
    return seed.bytes;
}

// The unpacked size is a parameter of its own so that a seed can claim a size its stream does not
// have. The properties byte must be the one lzma_raw encodes with, since a raw stream does not
// record it.
Bytes lzmafile(const std::string& text, u64 unpacked) {
    constexpr u32 dictionary = 1u << 16;
    return Seed()
        .byte(ciso_test::lzma_preset_properties)
        .le32(dictionary)
        .le64(unpacked)
        .raw(ciso_test::lzma_raw(Bytes(text.begin(), text.end())))
        .bytes;
}

void resource_seed(const char* name, u8 flags, const Bytes& option, const Bytes& lzma) {
    // The option has its size in front, in 16 bits, and the second resource takes the rest. An
    // empty option is stored as size 0, which still has to be there for the rest to be found.
    write("resources_fuzz", name,
          Seed().byte(flags).le16(option.size()).raw(option).raw(lzma).bytes);
}

void resource_seeds() {
    const std::string translation =
        "if ${= $langid DEU} {\n  text error_corrupt_title {Medien defekt}\n} else {\n"
        "  text error_corrupt_title {Media %(locale_decimal) %1}\n}\ntext k1 {v %1 %(k2)}\n";
    resource_seed("run-exe-translation", 0, option_bytes(u"setup.exe", true),
                  lzmafile(translation, translation.size()));
    const std::string hello = "hello, lzmafile\n";
    // Three units without a terminator make 6 bytes; the '!' makes it 7, so the last byte is half
    // a unit.
    resource_seed("flag-word-unterminated-odd", 0,
                  Seed().raw(option_bytes(u"yes", false)).byte('!').bytes,
                  lzmafile(hello, hello.size()));
    resource_seed("flag-number-empty-lzmafile", 1, option_bytes(u" 0x10 ", true), {});
    // The length 6 is given because the constructor without it would stop at the zero unit and
    // keep just "no".
    resource_seed("zero-unit-inside", 1, option_bytes(std::u16string(u"no\0yes", 6), false),
                  lzmafile(hello, hello.size()));
    // Cuts the stream in the middle while the header in front still claims the full unpacked size.
    Bytes truncated = lzmafile(translation, translation.size());
    truncated.resize(truncated.size() / 2);
    resource_seed("bad-lzmafile-truncated", 0, {}, truncated);
    resource_seed("bad-lzmafile-size-beyond-limit", 0, {}, lzmafile(hello, 0x7FFFFFFF));
    // Below the limit, yet more than a run may take: the target lowers it.
    resource_seed("bad-lzmafile-size-1600-mib", 0, {}, lzmafile(hello, 0x64000000));
    // Claims 15 bytes for a stream that unpacks to 16.
    resource_seed("bad-lzmafile-size-short", 0, {}, lzmafile(hello, hello.size() - 1));
}

// media_fuzz: flags, read chunk, sessions, image from sector 16 on.
void media_seed(const char* name, const Bytes& image, u8 per_call = 0) {
    // The first 16 sectors are left out of the seed, so the image must have at least that many; a
    // shorter one would make the range below invalid.
    const size_t system_area = 16 * iso_fixture::sector;
    Seed seed;
    // The chunk of 4095 bytes is odd, so consecutive reads drift away from sector boundaries.
    seed.byte(per_call).le16(4095).byte(0);
    seed.bytes.insert(seed.bytes.end(), image.begin() + system_area, image.end());
    write("media_fuzz", name, seed.bytes);
}

void media_seeds() {
    using namespace iso_fixture;
    media_seed("good-primary-and-joliet", good_primary_and_joliet(), 1);
    media_seed("good-version-suffixes", good_version_suffixes(2, 1));
    media_seed("good-multi-extent", good_multi_extent());
    media_seed("good-extended-attributes", good_extended_attributes());
    media_seed("good-names-equal-but-for-case", good_names_equal_but_for_case(), 2);
    media_seed("good-nsr-then-primary", good_nsr_then_primary());
    media_seed("good-udf-descriptors-only", good_udf_descriptors_only());
    media_seed("unsupported-escape-sequence", unsupported_escape_sequence());
    media_seed("bad-record-crosses-sector", bad_record_crosses_sector());
    media_seed("bad-identifier-beyond-record", bad_identifier_beyond_record());
    media_seed("bad-directory-is-ancestor", bad_directory_is_ancestor());
    media_seed("bad-directories-share-extent", bad_directories_share_extent());
    media_seed("bad-extent-beyond-image", bad_extent_beyond_image());
    media_seed("bad-huge-directory-length", bad_huge_directory_length());
    media_seed("bad-record-location-overflow", bad_record_location_overflow());
}

// The image from sector 16 on as the runs of a sparse media_fuzz image: zero stretches of at
// least min_gap bytes are skipped, the rest spelled out.
Bytes sparse_runs(const Bytes& image) {
    // A run costs six bytes of header, the gap in 32 bits and the length in 16, so short zero
    // stretches are cheaper to keep inside a run than to split at.
    constexpr size_t min_gap = 16;
    // The largest length 16 bits can hold. Longer data goes on in another run, with a gap of 0 if
    // it continues without zeros.
    constexpr size_t max_run = 0xFFFF;
    Seed seed;
    // Positions start behind the system area, so the first gap counts from sector 16. An image
    // that ends there or earlier gives no runs at all.
    size_t at = 16 * udf_fixture::sector;
    while (at < image.size()) {
        size_t start = at;
        while (start < image.size() && image[start] == 0) ++start;
        if (start == image.size()) {
            // Trailing zeros: the image keeps its size, the reader may look at its last sector.
            seed.le32(start - at).le16(0);
            break;
        }
        size_t end = start;
        // Runs on until 16 zeros in a row, the longest run or the image end, then the loop below
        // takes the trailing zeros off again. With 20 zeros, A, 5 zeros, B and 40 zeros, start is
        // 20, the scan stops at 43 and the trim goes back to 27: gap 20, length 7. The run starts
        // with a nonzero byte, so its length is at least 1; a length of 0 stands for trailing
        // zeros alone.
        for (size_t zeros = 0; end < image.size() && end - start < max_run && zeros < min_gap;
             ++end)
            zeros = image[end] == 0 ? zeros + 1 : 0;
        while (end > start && image[end - 1] == 0) --end;
        seed.le32(start - at).le16(end - start);
        seed.bytes.insert(seed.bytes.end(), image.begin() + start, image.begin() + end);
        // Goes on at the trimmed end, so the zeros just taken off count towards the next gap.
        at = end;
    }
    return seed.bytes;
}

// A media_fuzz seed of a sparse image.
void sparse_seed(const char* name, const Bytes& image, u8 per_call = 0) {
    // Marks the image as a list of runs. It shares the flag byte with per_call, which must
    // therefore leave this bit clear.
    constexpr u8 sparse = 8;
    write("media_fuzz", name,
          Seed().byte(sparse | per_call).le16(4095).byte(0).raw(sparse_runs(image)).bytes);
}

// The using directive stays inside the function because both fixture namespaces define some of the
// same names, such as sector and bad_directory_is_ancestor; at file scope these would be
// ambiguous.
void udf_seeds() {
    using namespace udf_fixture;
    sparse_seed("udf-good-basic", good_basic(), 2);
    sparse_seed("udf-good-metadata-partition", good_metadata_partition());
    sparse_seed("udf-good-embedded-data", good_embedded_data());
    sparse_seed("udf-good-extended-file-entries", good_extended_file_entries());
    sparse_seed("udf-good-extended-attributes", good_extended_attributes());
    sparse_seed("udf-good-indirect-entry", good_indirect_entry());
    sparse_seed("udf-good-allocation-extents", good_allocation_extents(), 1);
    sparse_seed("udf-good-file-types", good_file_types());
    sparse_seed("udf-good-sparable-map", good_sparable_map());
    sparse_seed("udf-good-descriptor-pointer", good_descriptor_pointer());
    // With 300 sectors numbered from 0, sector 299 is the last.
    sparse_seed("udf-good-anchor-at-end", good_anchor_only_at(299, 300));
    sparse_seed("udf-good-bridge", good_bridge());
    sparse_seed("udf-bad-descriptor-pointer-cycle", bad_descriptor_pointer_cycle());
    sparse_seed("udf-bad-indirect-entry-to-itself", bad_indirect_entry_to_itself());
    sparse_seed("udf-bad-allocation-extent-loops", bad_allocation_extent_loops());
    sparse_seed("udf-bad-directory-is-ancestor", bad_directory_is_ancestor());
    sparse_seed("udf-bad-identifier-beyond-directory", bad_identifier_beyond_directory(true));
    sparse_seed("udf-bad-extents-beyond-image", bad_extents_beyond_image());
    sparse_seed("udf-bad-extents-beyond-partition", bad_extents_beyond_partition());
    sparse_seed("udf-bad-attribute-lengths", bad_attribute_lengths());
    sparse_seed("udf-bad-shared-chain", bad_shared_chain(8, 4));
}

// A real image made by another tool: a media_fuzz seed named good-<file name>.
void real_image_seed(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "make_seeds: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    Bytes image;
    u8 buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) != 0;)
        image.insert(image.end(), buffer, buffer + n);
    std::fclose(f);
    // Works for a path without a slash too: find_last_of then returns npos, and npos + 1 wraps to
    // 0, so the whole path is the name. "isos/a.iso" and "a.iso" both give "good-a.iso".
    const std::string name = "good-" + path.substr(path.find_last_of('/') + 1);
    sparse_seed(name.c_str(), image);
}

}  // namespace

// pe_resources_fuzz: flags, then an executable built like the resource writer's tests build
// them.
void pe_seed(const char* name, u8 flags, const PeFixture& f) {
    write("pe_resources_fuzz", name, Seed().byte(flags).raw(f.build()).bytes);
}

void pe_seeds() {
    // A type or name is given as text or, where the text is empty, by the number behind it. The
    // option is UTF-16 text spelled byte by byte with its terminator, which is why it goes through
    // bin.
    const std::vector<FixtureResource> resources = {
        {u"OPTION", 0, u"RUN_EXE", 0, 0x409, bin("z\0d\0q\0.\0e\0x\0e\0\0\0")},
        {u"", 24, u"", 1, 0x409, "<assembly/>"},
    };
    pe_seed("good-resources-last", 0, fixture_stub(resources, true));
    pe_seed("good-resources-before-reloc", 0, fixture_stub(resources, false));
    PeFixture plus = fixture_stub(resources, true);
    plus.plus = true;
    // The tree is built for the address of its section, so it is made again once plus is set, from
    // the address the changed fixture gives.
    plus.sections[1].data = fixture_tree(resources, fixture_section_address(plus, 1));
    pe_seed("good-pe32-plus", 0, plus);
    pe_seed("good-no-resources", 0, fixture_stub({}, true));
    PeFixture carrying = fixture_stub(resources, true);
    carrying.overlay = Bytes(64, 'c');
    carrying.certificate = {16, 0, 0, 0, 0, 2, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    pe_seed("signed-with-container-dropped", 1, carrying);

    // A setup program's own resources: a version block, an icon and its group, a manifest.
    VersionFacts version;
    version.file_version = 0x0002000100000007;
    version.strings = {{u"ProductName", u"Road Atlas"}, {u"FileVersion", u"2.1.0.7"}};
    std::vector<u8> block;
    version_resource_build(version, &block);
    // 40 bytes of header, 4 * 4 pixels of 4 bytes and 4 mask rows of 4 bytes make 120, or 0x78.
    // The icon group below repeats this size, so both have to change together.
    const Bytes dib = [] {
        Bytes image(40 + 4 * 4 * 4 + 4 * 4, 0);
        image[0] = 40;
        return image;
    }();
    const std::vector<FixtureResource> setup = {
        {u"", 3, u"", 1, 0x409, std::string(dib.begin(), dib.end())},
        {u"", 14, u"", 1, 0x409, bin("\0\0\1\0\1\0\4\4\0\0\1\0\x20\0\x78\0\0\0\1\0")},
        {u"", 16, u"", 1, 0x409, std::string(block.begin(), block.end())},
        {u"", 24, u"", 1, 0x409,
         "<assembly><requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></assembly>"},
    };
    pe_seed("good-setup-resources", 0, fixture_stub(setup, false));
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_DIRECTORY [REAL_IMAGE...]\n");
        return 2;
    }
    // Has to come before the seed functions, whose output path starts with it. Images named on the
    // command line are handled last, so an unreadable one ends the program after the built-in
    // seeds have been written.
    root = argv[1];
    format_seeds();
    text_seeds();
    script_seeds();
    container_seeds();
    codec_seeds();
    reader_seeds();
    resource_seeds();
    media_seeds();
    pe_seeds();
    udf_seeds();
    for (int i = 2; i < argc; ++i) real_image_seed(argv[i]);
    return 0;
}
