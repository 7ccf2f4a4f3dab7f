/*
 * Checks a printf-like engine that exists for 8-bit and 16-bit units, comparing whole output
 * strings and returned counts. Most cases go through fmt8 and fmt16, which format into a stack
 * buffer; expect_both and expect_text send one ASCII case through both. Tests of cut output and
 * allocation call format_into and format_alloc directly, because there the count can exceed what
 * the buffer holds. The remaining tests compare civil_from_filetime with a calendar walked day by
 * day and run parse_value and format_value over tables of cases. No state passes from one test to
 * another.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "tests/support/test_alloc.h"

namespace {

using value_style::e_d;
using value_style::enable_disable;
using value_style::enabled_disabled;
using value_style::hex;
using value_style::is_signed;
using value_style::on_off;
using value_style::t_f;
using value_style::true_false;
using value_style::y_n;
using value_style::yes_no;

// Turns each byte into one unit, which is right for ASCII only: a byte from 0x80 up is not
// decoded, and is sign-extended where char is signed.
std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Formats into a roomy buffer; the result holds every unit the engine reported.
template <class... A>
std::string fmt8(const char* format, A... args) {
    char buffer[512];
    const u32 needed = format_into(buffer, sizeof buffer, format, args...);
    EXPECT_LT(needed, sizeof buffer);
    EXPECT_EQ(buffer[needed], 0);
    // Built from the count, not from the terminator, so a zero unit inside the output would stay
    // visible to the comparison.
    return std::string(buffer, needed);
}

template <class... A>
std::u16string fmt16(const char16_t* format, A... args) {
    char16_t buffer[512];
    // The capacity is in units, not bytes; sizeof buffer would be 1024 here and allow writes past
    // the end.
    const u32 needed = format_into(buffer, 512, format, args...);
    EXPECT_LT(needed, 512u);
    EXPECT_EQ(buffer[needed], 0);
    return std::u16string(buffer, needed);
}

// Both engines, one ASCII format and the same arguments, give the same ASCII output.
template <class... A>
void expect_both(const char* format, const std::string& expected, A... args) {
    SCOPED_TRACE(format);
    EXPECT_EQ(fmt8(format, args...), expected);
    // The temporary from widen lives until the end of the full expression, so the c_str() pointer
    // stays valid during the call.
    EXPECT_EQ(fmt16(widen(format).c_str(), args...), widen(expected));
}

// Both engines with the text argument in their own encoding.
void expect_text(const char* format, const char* text, const std::string& expected) {
    SCOPED_TRACE(format);
    EXPECT_EQ(fmt8(format, text), expected);
    // Null is kept apart because building a std::string from a null pointer is undefined; the wide
    // engine then receives a null of its own.
    const std::u16string wide_text = text != nullptr ? widen(text) : u"";
    EXPECT_EQ(fmt16(widen(format).c_str(), text != nullptr ? wide_text.c_str() : nullptr),
              widen(expected));
}

// Several results differ from C's printf: # puts its prefix on zero too ("0x0", "00"), and a
// precision of 0 still prints the digit of zero.
TEST(Format, IntegerConversions) {
    expect_both("%02u", "07", 7);
    expect_both("%03i", "005", 5);
    expect_both("%#x", "0x0", 0);
    expect_both("%#o", "010", 8);
    expect_both("%#o", "00", 0);
    expect_both("%-05d", "00003", 3);  // the 0 flag wins over -
    expect_both("%-6d|", "42    |", 42);
    expect_both("%+d % d %+d", "+5  5 -5", 5, 5, -5);
    // The sign is part of the width: "-" and four digits make 5.
    expect_both("%+05d", "-0003", -3);
    // Precision is applied first, giving 01f, and the width then adds five spaces.
    expect_both("%8.3x", "     01f", 0x1F);
    expect_both("%-8.3x|", "01f     |", 0x1F);
    // The prefix takes two of the six places, leaving four digits for 00ff; X makes both prefix
    // and digits upper case.
    expect_both("%#06x %#X", "0x00ff 0XABCDEF", 0xFF, 0xABCDEF);
    expect_both("%.0d", "0", 0);
    expect_both("%d %u", "-2147483648 4294967295", INT_MIN, -1);
    // h keeps the low 16 bits before the sign is looked at: 0x18000 becomes 0x8000, which is
    // -32768 as a signed value.
    expect_both("%hd %hu %hx", "-32768 65535 ffff", 0x18000, -1, -1);
    expect_both("%I8d %I8u %I16d", "-1 255 -2", 0xFF, -1, 0xFFFE);
    // One l or L goes with a plain int argument; two of them, as in %lld or %Llx, take 64 bits.
    expect_both("%I32x %lx %Lu", "ffffffff 10 7", -1, 16, 7);
    expect_both("%p %P", "ff ABC", uintptr_t(0xFF), uintptr_t(0xABC));
    expect_both("%#p", "0x1f", uintptr_t(0x1F));
}

// In C a precision switches the 0 flag off; here zeros still fill the width. For -5 in "%06.3d"
// the sign takes one place and five digits follow; for "%#08.3x" the prefix takes two and six
// digits follow.
TEST(Format, ZeroFlagWithPrecisionFillsTheWidth) {
    expect_both("%05.3d", "00005", 5);
    expect_both("%06.3d", "-00005", -5);
    expect_both("%#08.3x", "0x0000ff", 0xFF);
    expect_both("%05.7d", "0000005", 5);  // precision beyond the width
}

TEST(Format, SixtyFourBitIntegers) {
    expect_both("%I64i", "-1", i64(-1));
    expect_both("%lld", "-9223372036854775808", INT64_MIN);
    expect_both("%I64u %Llx", "18446744073709551615 ffffffffffffffff", UINT64_MAX, UINT64_MAX);
    // 64 bits make 21 groups of three with one bit over, hence a 1 and 21 sevens. The %d behind it
    // must still find its own argument after the 64-bit one.
    expect_both("%llo|%d", "1777777777777777777777|7", UINT64_MAX, 7);
    expect_both("%I64X-%d", "123456789ABCDEF0-3", u64(0x123456789ABCDEF0), 3);
}

TEST(Format, WidthAndPrecisionFromArguments) {
    expect_both("%*d|", "   42|", 5, 42);
    expect_both("%*d|", "42   |", -5, 42);  // negative: left-justified with the magnitude
    expect_both("%.*d", "005", 3, 5);
    expect_both("%.*d", "5", -1, 5);
    expect_both("%.*d", "5", -7, 5);  // below -1: no precision
    // The stars take their arguments in order, width 5 and then precision 3, before the value 10.
    expect_both("%*.*x", "  00a", 5, 3, 10);
}

TEST(Format, TextWidthAndPrecision) {
    // Text is cut to the precision first and padded to the width afterwards.
    expect_text("%5.2s", "abcdef", "   ab");
    expect_text("%-5.2s|", "abcdef", "ab   |");
    // A dot with no digits means no precision for text, so everything is printed; an explicit 0,
    // in the next case, prints nothing.
    expect_text("%.s", "abcdef", "abcdef");
    expect_text("%.0s|", "abcdef", "|");
    expect_text("%3s", "abcdef", "abcdef");
    expect_text("%8s", "abcdef", "  abcdef");
    expect_text("%-8s|", "abcdef", "abcdef  |");
    expect_text("%05s", "ab", "   ab");  // zeros pad numbers only
    // Null text counts as empty text and is still padded.
    expect_text("%5s|", nullptr, "     |");
    EXPECT_EQ(fmt8("%s|%5s|", nullptr, nullptr), "|     |");

    // expect_text passes nothing but the text, so cases with a width argument are written out for
    // each engine.
    EXPECT_EQ(fmt8("%*.2s", 5, "abcdef"), "   ab");
    EXPECT_EQ(fmt16(u"%*.2s", 5, u"abcdef"), u"   ab");
    EXPECT_EQ(fmt8("%*s|", -4, "ab"), "ab  |");
}

TEST(Format, TextArgumentsOfEitherEncoding) {
    // Both strings hold U+00E9 and U+1F600: six bytes in one, three units in the other, because
    // the second code point needs a surrogate pair.
    const char* utf8 = "\xC3\xA9\xF0\x9F\x98\x80";
    const char16_t* utf16 = u"\u00E9\U0001F600";
    // S reads the encoding that is not the engine's own, and ls or hs names the wide or narrow one
    // outright.
    EXPECT_EQ(fmt8("%ls|%S|%s", utf16, utf16, utf8), std::string(utf8) + "|" + utf8 + "|" + utf8);
    EXPECT_EQ(fmt16(u"%hs|%S|%s", utf8, utf8, utf16),
              std::u16string(utf16) + u"|" + utf16 + u"|" + utf16);
    EXPECT_EQ(fmt8("%s-%I64i", "setup", i64(133500000000000000)), "setup-133500000000000000");
    EXPECT_EQ(fmt16(u"%s-%I64i", u"setup", i64(133500000000000000)), u"setup-133500000000000000");

    // Width and precision count code points, whatever units they take.
    EXPECT_EQ(fmt8("%3S|%.1s|%-3.1hs|", u"\u00E9", utf8, utf8), "  \xC3\xA9|\xC3\xA9|\xC3\xA9  |");
    EXPECT_EQ(fmt16(u"%3S|%.2s|", "\xF0\x9F\x98\x80", utf16),
              u"  \U0001F600|" + std::u16string(utf16) + u"|");

    // A 32-bit character size reads an array of code points ended by 0.
    const u32 cps[] = {0x41, 0x1F600, 0xFFFFFFFF, 0};
    EXPECT_EQ(fmt8("%I32s", cps), "A\xF0\x9F\x98\x80\xFF");
    EXPECT_EQ(fmt16(u"%I32s|%-3.1I32s|", cps, cps), u"A\U0001F600\xFFFF|A  |");
    EXPECT_EQ(fmt8("%I32s|", static_cast<const u32*>(nullptr)), "|");
}

TEST(Format, MalformedTextArgumentsGiveTheErrorCodePoint) {
    // 0xC3 announces a second byte, but x is not one, so 0xC3 alone becomes the error and x is
    // kept. 0x80 is a continuation byte without a start, and both surrogates lack a partner.
    EXPECT_EQ(fmt8("%s|%S", "a\xC3x\x80", u"a\xD800x\xDC00"), "a\xFFx\xFF|a\xFFx\xFF");
    EXPECT_EQ(fmt16(u"%S|%s", "a\xC3x\xF8", u"a\xD800x\xDC00"), u"a\xFFFFx\xFFFF|a\xFFFFx\xFFFF");
    // A sequence cut by the terminator does not swallow it.
    EXPECT_EQ(fmt16(u"%S|", "\xE2\x82"), u"\xFFFF\xFFFF|");
}

TEST(Format, Characters) {
    expect_both("%c%c", "Ab", 'A', 'b');
    // For characters h keeps 8 bits, so 0x1E9 becomes 0xE9, and l keeps 16, so 0x120AC becomes
    // 0x20AC. The narrow engine then writes the result as UTF-8.
    EXPECT_EQ(fmt8("%C|%hc|%lc|%w", 0xE9, 0x1E9, 0x120AC, 0x20AC),
              "\xC3\xA9|\xC3\xA9|\xE2\x82\xAC|\xE2\x82\xAC");
    EXPECT_EQ(fmt16(u"%C|%c|%w|%hw", 0x1E9, 0x120AC, 0x20AC, 0x1E9),
              u"\u00E9|\u20AC|\u20AC|\u00E9");
    // A 16-bit character is its own code point: no pairing of surrogates.
    EXPECT_EQ(fmt16(u"%c%c", 0xD83D, 0xDE00), u"\xD83D\xDE00");
    // A lone surrogate is encoded in three bytes like other code points of that size, not replaced
    // by the error.
    EXPECT_EQ(fmt8("%c|%lc", 0x1E9, 0xD83D), "\xC3\xA9|\xED\xA0\xBD");
    EXPECT_EQ(fmt8("%I32c", 0x1F600), "\xF0\x9F\x98\x80");
    EXPECT_EQ(fmt16(u"%I32c", 0x1F600), u"\U0001F600");
    // A 64-bit size reads a 64-bit argument; beyond 32 bits it is the error code point.
    EXPECT_EQ(fmt8("%llc%I64c|%d", u64(0x1F600), u64(1) << 32, 7), "\xF0\x9F\x98\x80\xFF|7");
    EXPECT_EQ(fmt16(u"%llc%I64c|%d", u64(0x1F600), u64(1) << 32, 7), u"\U0001F600\xFFFF|7");
}

TEST(Format, Guids) {
    // The first three fields are stored low byte first: 33 22 11 00 prints as 00112233, 55 44 as
    // 4455. The last eight bytes print in stored order.
    const u8 guid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    expect_both("%r", "00112233-4455-6677-8899-aabbccddeeff", guid);
    expect_both("{%R}", "{00112233-4455-6677-8899-AABBCCDDEEFF}", guid);
    // Width and precision act on the finished text of 36 characters: .8 keeps the first field, and
    // 40 adds four spaces. A null pointer gives empty text, which the next case still pads.
    expect_both("%.8r|%40r", "00112233|    00112233-4455-6677-8899-aabbccddeeff", guid, guid);
    expect_both("%r|%3R|", "|   |", static_cast<const u8*>(nullptr),
                static_cast<const u8*>(nullptr));
}

// %T takes an unsigned count of 100 ns ticks since 1601 and prints milliseconds; %t takes signed
// seconds since 1970, so -1 is the last second of 1969.
TEST(Format, Timestamps) {
    expect_both("%T", "1601-01-01 00:00:00.000", u64(0));
    expect_both("%t", "1970-01-01 00:00:00", i64(0));
    expect_both("%t", "2009-02-13 23:31:30", i64(1234567890));
    expect_both("%T", "2000-02-29 12:34:56.789", u64(125963012967890000));
    // Years are written modulo 10000: the largest timestamp falls in 60056.
    expect_both("%T", "0056-05-28 05:36:10.955", UINT64_MAX);
    // A size of 32 bits or less reads 32-bit seconds.
    expect_both("%I32t|%ht|%d", "1969-12-31 23:59:59|1970-01-02 00:00:00|5", -1, 86400, 5);
    expect_both("%lt|%I64t", "1970-01-01 00:00:01|1970-01-01 00:00:02", 1, i64(2));
    // Precision cuts the finished text, so 10 leaves just the date and 4 just the year, which is
    // then padded to 12.
    expect_both("%.10T|%-12.4t|", "1601-01-01|1970        |", u64(0), i64(0));
}

TEST(CivilFromFiletime, EveryDayOfTwoCyclesAgreesWithAWalkedCalendar) {
    constexpr u64 ticks_per_ms = 10000;
    constexpr u64 ms_per_day = 86400000;
    u32 year = 1601, month = 1, day = 1;
    // 146097 days are one 400-year Gregorian cycle, so the walk covers 1601 to 2400 and runs 400
    // days into the next cycle.
    for (u64 n = 0; n < 2 * 146097 + 400; ++n) {
        // Moves the time of day by 7.919 s from one day to the next, so it sweeps a whole day
        // about every 10911 steps.
        const u64 ms = n * 7919 % ms_per_day;
        // The 9999 extra ticks are the most that fits below one millisecond; they must be dropped,
        // not rounded up or carried into the next field.
        const civil_time_t t = civil_from_filetime((n * ms_per_day + ms) * ticks_per_ms + 9999);
        ASSERT_EQ(t.year, year) << n;
        ASSERT_EQ(t.month, month) << n;
        ASSERT_EQ(t.day, day) << n;
        ASSERT_EQ(t.hour, ms / 3600000);
        ASSERT_EQ(t.minute, ms / 60000 % 60);
        ASSERT_EQ(t.second, ms / 1000 % 60);
        ASSERT_EQ(t.millisecond, ms % 1000);

        // Century years are leap years only when divisible by 400: 2000 is one, 1700 and 2100 are
        // not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const u32 lengths[12] = {31, leap ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The calendar advances after the checks, so n = 0 is compared with 1601-01-01 itself.
        if (++day > lengths[month - 1]) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

TEST(CivilFromFiletime, TheLargestValue) {
    const civil_time_t t = civil_from_filetime(UINT64_MAX);
    // The structure holds the full year; it is the text from %T that is reduced to four digits.
    EXPECT_EQ(t.year, 60056u);
    EXPECT_EQ(t.month, 5u);
    EXPECT_EQ(t.day, 28u);
    EXPECT_EQ(t.hour, 5u);
    EXPECT_EQ(t.minute, 36u);
    EXPECT_EQ(t.second, 10u);
    EXPECT_EQ(t.millisecond, 955u);
}

TEST(Format, CountStores) {
    i32 n32 = -1;
    i16 n16 = -1;
    i8 n8 = -1;
    i64 n64 = -1;
    // %n prints nothing and stores the units produced so far, in the width its size names: 2 after
    // "ab", 3 after "c". The starting values of -1 would reveal a missing store.
    EXPECT_EQ(fmt8("ab%nc%hn%I8n%lln", &n32, &n16, &n8, &n64), "abc");
    EXPECT_EQ(n32, 2);
    EXPECT_EQ(n16, 3);
    EXPECT_EQ(n8, 3);
    EXPECT_EQ(n64, 3);
    // One unit for U+00E9 and two for the surrogate pair.
    EXPECT_EQ(fmt16(u"\u00E9%S%n", "\xF0\x9F\x98\x80", &n32), u"\u00E9\U0001F600");
    EXPECT_EQ(n32, 3);  // units produced, not code points
    EXPECT_EQ(fmt8("%300d%I8n", 1, &n8).size(), 300u);
    // An 8-bit store keeps the low byte of the count: 300 becomes 44.
    EXPECT_EQ(n8, i8(300));
    // A null target takes its argument but stores nothing.
    EXPECT_EQ(fmt8("a%nb", static_cast<i32*>(nullptr)), "ab");

    // The count includes what did not fit, and does not wrap at 32 bits.
    char small[2];
    EXPECT_EQ(format_into(small, 2, "abcd%n", &n32), 4u);
    EXPECT_EQ(n32, 4);
    // Twice 2147483647 still fits 32 unsigned bits but not 32 signed ones, where it would be
    // stored as -2.
    EXPECT_EQ(format_into(nullptr, 0, "%2147483647d%2147483647d%lln", 1, 2, &n64), 4294967294u);
    EXPECT_EQ(n64, 4294967294);
}

// An unknown letter drops the whole conversion from % up to that letter, and a format that ends
// inside a conversion prints nothing for it.
TEST(Format, GrammarEdges) {
    expect_both("100%%", "100%");
    expect_both("a%qb%d", "ab5", 5);  // not a conversion: no argument taken
    expect_both("a%-5qb", "ab");
    expect_both("ab%", "ab");
    expect_both("ab%-08.3", "ab");
    expect_both("ab%.", "ab");
    expect_both("ab%l", "ab");
    expect_both("ab%ll", "ab");
    expect_both("ab%I", "ab");
    expect_both("%Id", "5", 5);  // "I" without a whole size is no size
    expect_both("%I6x|", "x|");
    // The - after the width is likewise the unknown letter: "%5-" goes and d stays.
    expect_both("%5-d", "d");  // flags come before the width
    EXPECT_EQ(format_into(static_cast<char*>(nullptr), 0, static_cast<const char*>(nullptr)), 0u);
}

template <class Unit>
void check_capacity(const Unit* format) {
    Unit buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), Unit('#'));
    // Six characters and the four digits of 4567 make 10, reported whatever the capacity. Capacity
    // 4 leaves room for three units and the terminator.
    EXPECT_EQ(format_into(buffer, 4, format, 4567), 10u);
    // The format starts with plain digits, so its own first three units are the expected output.
    EXPECT_EQ(std::basic_string<Unit>(buffer), std::basic_string<Unit>(format, 3));
    EXPECT_EQ(buffer[4], Unit('#'));

    std::fill(std::begin(buffer), std::end(buffer), Unit('#'));
    EXPECT_EQ(format_into(buffer, 1, format, 4567), 10u);
    EXPECT_EQ(buffer[0], Unit(0));
    EXPECT_EQ(buffer[1], Unit('#'));

    buffer[0] = Unit('#');
    // With capacity 0 not even the terminator is written.
    EXPECT_EQ(format_into(buffer, 0, format, 4567), 10u);
    EXPECT_EQ(buffer[0], Unit('#'));
    EXPECT_EQ(format_into(static_cast<Unit*>(nullptr), 8, format, 4567), 10u);
}

TEST(Format, CapacityCutsAndMeasures) {
    check_capacity("012345%d");
    check_capacity(u"012345%d");
    // Padding stops at the capacity as characters do.
    char buffer[6] = "#####";
    // One digit, nine spaces and the bar make 11; the cut falls inside the padding.
    EXPECT_EQ(format_into(buffer, 4, "%-10d|", 1), 11u);
    EXPECT_EQ(std::string(buffer), "1  ");
    EXPECT_EQ(buffer[4], '#');
}

TEST(Format, HugeFieldsAreCountedNotWritten) {
    char buffer[16];
    EXPECT_EQ(format_into(buffer, 16, "%2147483647d", 1), 2147483647u);
    EXPECT_EQ(std::string(buffer), std::string(15, ' '));
    EXPECT_EQ(format_into(buffer, 16, "%99999999999999d", 1), 2147483647u);  // saturated
    EXPECT_EQ(format_into(buffer, 16, "%.2147483647d", 1), 2147483647u);
    EXPECT_EQ(std::string(buffer), std::string(15, '0'));
    // The magnitude of INT_MIN is 2147483648, which an int cannot hold, so it must be formed as an
    // unsigned value.
    EXPECT_EQ(format_into(buffer, 16, "%*d", INT_MIN, 1), 2147483648u);
    EXPECT_EQ(std::string(buffer), "1" + std::string(14, ' '));
    char16_t wide[4];
    EXPECT_EQ(format_into(wide, 4, u"%2147483647s", u"a"), 2147483647u);
    EXPECT_EQ(std::u16string(wide), u"   ");
    // Beyond 32 bits the count saturates.
    EXPECT_EQ(format_into(buffer, 16, "%2147483647s%2147483647s%2147483647s", "", "", ""),
              0xFFFFFFFFu);
}

template <class Unit>
void check_alloc(const Unit* format, const Unit* text) {
    // Outputs of 5 and 99 units are copied from the probe; 100 and 300 are formatted again.
    for (const u32 length : {5u, 99u, 100u, 300u}) {
        SCOPED_TRACE(length);
        std::basic_string<Unit> expected(text);
        // The text has two units and the number is right-aligned in length - 2, giving length - 3
        // spaces and the 7: length units in all.
        expected += std::basic_string<Unit>(length - 3, Unit(' ')) + Unit('7');
        TestAlloc allocator;
        const Unit* result = format_alloc(allocator, format, text, int(length - 2), 7);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(std::basic_string<Unit>(result), expected);
        EXPECT_EQ(allocator.calls, 1u);
        // The request is in bytes and includes the terminator: 300 wide units ask for 602.
        EXPECT_EQ(allocator.last_size, (length + 1) * sizeof(Unit));

        TestAlloc failing(0);
        // A refused allocation ends in null after a single request, with no second attempt.
        EXPECT_EQ(format_alloc(failing, format, text, int(length - 2), 7), nullptr);
        EXPECT_EQ(failing.calls, 1u);
    }
}

TEST(FormatAlloc, AllocatesExactlyOnce) {
    check_alloc("%s%*d", "ab");
    check_alloc(u"%s%*d", u"ab");
}

TEST(FormatAlloc, SizesBeyondTheAllocatorGiveNull) {
    TestAlloc failing(0);
    // 4294967294 narrow units and their terminator still fit a 32-bit size: one (failed) try.
    EXPECT_EQ(format_alloc(failing, "%2147483647d%2147483647d", 1, 2), nullptr);
    EXPECT_EQ(failing.calls, 1u);
    EXPECT_EQ(failing.last_size, 0xFFFFFFFFu);
    // Twice as many bytes for wide units, or a count beyond 32 bits, are never asked for.
    TestAlloc allocator;
    // 4294967295 units of two bytes need 8589934590 bytes, more than a 32-bit size can express.
    EXPECT_EQ(format_alloc(allocator, u"%2147483647d%2147483647d", 1, 2), nullptr);
    // The count is saturated at 0xFFFFFFFF, where adding a terminator in 32 bits would wrap to 0.
    EXPECT_EQ(format_alloc(allocator, "%2147483647s%2147483647s%2147483647s", "", "", ""), nullptr);
    EXPECT_EQ(allocator.calls, 0u);
}

TEST(ParseValue, WordsAndNumbers) {
    // Words match by their beginning and in either case: "offset" reads as off, "nope" as no. A
    // single letter counts when it stands alone, so "de" is nothing. A 0x without a hex digit
    // behind it is just the number 0 with no style.
    struct {
        const char16_t* text;
        // Counts every unit looked at, leading blanks included: "  12  34" with 4 gives 12, and
        // "0x1F" with 3 gives 1.
        u32 max;
        i64 value;
        u32 style;
    } const cases[] = {
        {u" Yes ", all_units, 1, yes_no},
        {u"offset", all_units, 0, on_off},
        {u"o", all_units, 0, 0},
        {u"-0x10", all_units, -16, hex | is_signed},
        {u"0x", all_units, 0, 0},
        {u"12abc", all_units, 12, 0},
        {u"", all_units, 0, 0},
        {nullptr, all_units, 0, 0},
        {u" \t\r\n\v ", all_units, 0, 0},
        {u"D", all_units, 0, e_d},
        {u" e\t", all_units, 1, e_d},
        {u"f", all_units, 0, t_f},
        {u"N", all_units, 0, y_n},
        {u"t", all_units, 1, t_f},
        {u"y", all_units, 1, y_n},
        {u"Disabled", all_units, 0, enabled_disabled},
        {u"disable", all_units, 0, enable_disable},
        {u"ENABLED", all_units, 1, enabled_disabled},
        {u"enable", all_units, 1, enable_disable},
        {u"False", all_units, 0, true_false},
        {u"nope", all_units, 0, yes_no},
        {u"On", all_units, 1, on_off},
        {u"truely", all_units, 1, true_false},
        {u"yes please", all_units, 1, yes_no},
        {u"de", all_units, 0, 0},
        {u"x", all_units, 0, 0},
        {u"+42", all_units, 42, 0},
        {u"-7", all_units, -7, is_signed},
        {u"-", all_units, 0, is_signed},
        {u"0X1fG", all_units, 31, hex},
        {u"0xg", all_units, 0, 0},
        {u"0xFFFFFFFFFFFFFFFF", all_units, -1, hex},
        {u"18446744073709551617", all_units, 1, 0},  // wraps
        // Words and digits are read only within the maximum.
        {u"offset", 2, 0, 0},
        {u"yes", 2, 0, 0},
        {u"y es", 1, 1, y_n},
        {u"  12  34", 4, 12, 0},
        {u"0x1F", 3, 1, hex},
        {u"0x1F", 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr
                         ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                         : "null");
        // Starts with a value no case expects, so a style of 0 has to be written, not merely left
        // alone.
        u32 style = 0xDEAD;
        EXPECT_EQ(parse_value(c.text, c.max, &style), c.value);
        EXPECT_EQ(style, c.style);
    }
    EXPECT_EQ(parse_value(u"5", all_units, nullptr), 5);
}

TEST(FormatValue, WordsAndNumbers) {
    // Words apply to 0 and 1 only, so 2 with yes_no prints as a number. When styles are combined,
    // each value picks its word separately: yes_no | t_f gives "t" for 1 but "no" for 0. A word
    // style wins over hex, and hex over is_signed.
    struct {
        u64 value;
        u32 style;
        // Counts digits without prefix or sign: 255 in hex with 4 gives 0x00FF.
        u32 min_digits;
        const char16_t* expected;
        // The units written for a number, prefix and sign included, but 0 when a word was written.
        u32 returned;
    } const cases[] = {
        {1, enabled_disabled, 0, u"enabled", 0},
        {u64(-5), is_signed, 0, u"-5", 2},
        {u64(-5), 0, 0, u"18446744073709551611", 20},
        {255, hex, 4, u"0x00FF", 6},
        {0, 0, 0, u"0", 1},
        {0, 0, 3, u"000", 3},
        {0, hex, 0, u"0x0", 3},
        {0, hex, 4, u"0x0000", 6},
        {1, 0, 0, u"1", 1},
        {1, hex, 0, u"0x1", 3},
        {1, yes_no, 0, u"yes", 0},
        {0, yes_no, 0, u"no", 0},
        {1, yes_no | t_f, 0, u"t", 0},
        {0, yes_no | t_f, 0, u"no", 0},
        {1, y_n | true_false, 0, u"y", 0},
        {0, y_n | true_false, 0, u"n", 0},
        {1, on_off | hex, 0, u"on", 0},
        {0, on_off, 0, u"off", 0},
        {1, e_d | enabled_disabled, 0, u"enabled", 0},
        {0, e_d, 0, u"d", 0},
        {0, enable_disable, 0, u"disable", 0},
        {2, yes_no, 0, u"2", 1},
        {5, is_signed, 0, u"5", 1},
        {u64(INT64_MIN), is_signed, 0, u"-9223372036854775808", 20},
        {UINT64_MAX, hex | is_signed, 0, u"0xFFFFFFFFFFFFFFFF", 18},
        {7, 0, 40, u"000000000000000000000000007", 27},  // at most 27 digits
        {u64(-7), is_signed, 40, u"-000000000000000000000000007", 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        char16_t buffer[40];
        EXPECT_EQ(format_value(buffer, 40, c.value, c.style, c.min_digits), c.returned);
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
}

TEST(FormatValue, CutsToTheCapacity) {
    char16_t buffer[4] = u"###";
    EXPECT_EQ(format_value(buffer, 3, 0, enabled_disabled, 0), 0u);
    EXPECT_EQ(std::u16string(buffer), u"di");
    // Unlike format_into, the result is what was written, 2, and not the 5 digits the number
    // needs.
    EXPECT_EQ(format_value(buffer, 3, 12345, 0, 0), 2u);
    EXPECT_EQ(std::u16string(buffer), u"12");
    buffer[0] = u'#';
    EXPECT_EQ(format_value(buffer, 0, 12345, 0, 0), 0u);
    EXPECT_EQ(buffer[0], u'#');
}

}  // namespace
