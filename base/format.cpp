// The formatting engine. One template over the output unit holds every rule; the narrow (UTF-8)
// and wide (UTF-16) editions are its two instantiations.
//
// Hostile formats may ask for widths and precisions of two thousand million units: padding is
// counted arithmetically and stored only as far as the capacity reaches, and the running count
// is 64 bits wide so that it cannot wrap; the 32-bit result saturates.
#include "base/format.h"

#include <cstdint>

#include "base/byte_order.h"
#include "base/str.h"
#include "base/utf.h"

namespace {

// Widths and precisions are 32-bit signed in the format language; longer digit runs saturate.
constexpr u32 max_field = 0x7FFFFFFF;
constexpr u32 no_precision = 0xFFFFFFFF;
constexpr u32 units_on_stack = 100;

// The digits, then the alternate-form prefix ("0" for octal, "0x" for hexadecimal).
constexpr char lower_digits[] = "0123456789abcdef0x";
constexpr char upper_digits[] = "0123456789ABCDEF0X";
constexpr u32 prefix_offset = 16;

constexpr u64 ticks_per_ms = 10000;
constexpr u64 ticks_per_second = 10000000;
constexpr u64 ms_per_day = 86400000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr u64 unix_epoch_seconds = 11644473600;

// Days of the Gregorian cycles, counted from 1601-01-01, the first day of a 400-year cycle.
constexpr u32 days_per_400_years = 146097;
constexpr u32 days_per_100_years = 36524;
constexpr u32 days_per_4_years = 1461;
constexpr u32 days_per_year = 365;

namespace flag {
constexpr u32 left = 1;
constexpr u32 plus = 2;
constexpr u32 space = 4;
constexpr u32 alternate = 8;
constexpr u32 zero = 16;
}  // namespace flag

struct conversion_t {
    u32 flags = 0;
    u32 width = 0;
    u32 precision = no_precision;
    u32 int_bits = 0;   // 0: the default of the conversion
    u32 char_bits = 0;  // 0: the default of the conversion
};

// The variable arguments, shared by the helpers that read them.
struct arguments_t {
    va_list list;
};

u32 flag_of(u32 unit) {
    switch (unit) {
        case '-':
            return flag::left;
        case '+':
            return flag::plus;
        case ' ':
            return flag::space;
        case '#':
            return flag::alternate;
        case '0':
            return flag::zero;
        default:
            return 0;
    }
}

u32 add_digit(u32 value, u32 unit) {
    const u64 next = u64(value) * 10 + (unit - '0');
    return next > max_field ? max_field : u32(next);
}

template <class Unit>
bool continues_with(const Unit* at, const char* ascii) {
    for (u32 i = 0; ascii[i] != 0; ++i)
        if (u32(at[i]) != u32(u8(ascii[i]))) return false;
    return true;
}

// Code points of the text arguments; a 32-bit text is an array of code points ended by 0.
u32 next_cp(const char* text, u32* pos) { return str::decode_cp(text, all_units, pos); }
u32 next_cp(const char16_t* text, u32* pos) { return str::decode_cp(text, all_units, pos); }
u32 next_cp(const u32* text, u32* pos) {
    if (text == nullptr || text[*pos] == 0) return 0;
    return text[(*pos)++];
}

// `digits` fixed-width decimal digits of value (mod 10^digits).
char* put_decimal(char* out, u32 value, u32 digits) {
    for (u32 i = digits; i > 0; --i) {
        out[i - 1] = char('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

char* put_hex(char* out, u64 value, u32 digits, const char* table) {
    for (u32 i = digits; i > 0; --i) {
        out[i - 1] = table[value & 0xF];
        value >>= 4;
    }
    return out + digits;
}

// Stores what fits below the terminator's unit and counts everything.
template <class Unit>
class output_c {
public:
    output_c(Unit* buffer, u32 capacity)
        : buffer_(capacity != 0 ? buffer : nullptr),
          limit_(buffer_ != nullptr ? capacity - 1 : 0) {}

    void unit(u32 value) {
        if (count_ < limit_) buffer_[count_] = Unit(value);
        ++count_;
    }

    void repeat(u32 value, u64 n) {
        const u64 room = count_ < limit_ ? limit_ - count_ : 0;
        for (u64 i = 0; i < n && i < room; ++i) buffer_[count_ + i] = Unit(value);
        count_ += n;
    }

    void code_point(u32 cp) {
        if (count_ < limit_) {
            u32 pos = u32(count_);
            str::encode_cp(buffer_, limit_, &pos, cp);
        }
        count_ += str::encoded_units(Unit{}, cp);
    }

    u64 count() const { return count_; }

    void terminate() {
        if (buffer_ != nullptr) buffer_[count_ < limit_ ? count_ : limit_] = 0;
    }

private:
    Unit* buffer_;
    u32 limit_;  // units that may hold output; the terminator takes the one behind them
    u64 count_ = 0;
};

template <class Unit>
class engine_c {
public:
    engine_c(Unit* buffer, u32 capacity, arguments_t& args) : out_(buffer, capacity), args_(args) {}

    u64 run(const Unit* format) {
        for (const Unit* f = format; f != nullptr && *f != 0; ++f) {
            if (*f != '%') {
                out_.unit(u32(*f));
                continue;
            }
            conversion_t c;
            f = read_conversion(f + 1, c);
            if (*f == 0) break;  // the format ended inside the conversion
            convert(u32(*f), c);
        }
        out_.terminate();
        return out_.count();
    }

private:
    static constexpr u32 own_bits = sizeof(Unit) * 8;
    static constexpr u32 other_bits = own_bits == 8 ? 16 : 8;

    // Flags, width, precision and size; returns the conversion character's position.
    const Unit* read_conversion(const Unit* f, conversion_t& c) {
        for (; flag_of(u32(*f)) != 0; ++f) c.flags |= flag_of(u32(*f));
        if (*f == '*') {
            const i32 width = va_arg(args_.list, int);
            if (width < 0) c.flags |= flag::left;
            c.width = width < 0 ? 0u - u32(width) : u32(width);
            ++f;
        } else {
            for (; str::is_digit(u32(*f)); ++f) c.width = add_digit(c.width, u32(*f));
        }
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                const i32 precision = va_arg(args_.list, int);
                if (precision >= 0) c.precision = u32(precision);
                ++f;
            } else if (str::is_digit(u32(*f))) {
                c.precision = 0;
                for (; str::is_digit(u32(*f)); ++f) c.precision = add_digit(c.precision, u32(*f));
            }
        }
        return read_size(f, c);
    }

    static const Unit* read_size(const Unit* f, conversion_t& c) {
        switch (u32(*f)) {
            case 'h':
                c.int_bits = 16;
                c.char_bits = 8;
                return f + 1;
            case 'l':
            case 'L':
                if (f[1] == 'l') {
                    c.int_bits = 64;
                    return f + 2;
                }
                c.int_bits = 32;
                c.char_bits = 16;
                return f + 1;
            case 'I':
                break;
            default:
                return f;
        }
        // After "I" only a whole "8", "16", "32" or "64" is a size; anything else is the
        // conversion character.
        if (continues_with(f + 1, "8")) {
            c.int_bits = c.char_bits = 8;
            return f + 2;
        }
        if (continues_with(f + 1, "16")) {
            c.int_bits = c.char_bits = 16;
            return f + 3;
        }
        if (continues_with(f + 1, "32")) {
            c.int_bits = c.char_bits = 32;
            return f + 3;
        }
        if (continues_with(f + 1, "64")) {
            c.int_bits = 64;
            return f + 3;
        }
        return f + 1;
    }

    void convert(u32 conversion, const conversion_t& c) {
        switch (conversion) {
            case 'd':
            case 'i':
                return signed_decimal(c);
            case 'u':
                return integer(read_unsigned(c.int_bits), 0, 10, lower_digits, c);
            case 'o':
                return integer(read_unsigned(c.int_bits), 0, 8, lower_digits, c);
            case 'x':
                return integer(read_unsigned(c.int_bits), 0, 16, lower_digits, c);
            case 'X':
                return integer(read_unsigned(c.int_bits), 0, 16, upper_digits, c);
            case 'p':
                return integer(va_arg(args_.list, uintptr_t), 0, 16, lower_digits, c);
            case 'P':
                return integer(va_arg(args_.list, uintptr_t), 0, 16, upper_digits, c);
            case 'c':
                return out_.code_point(read_character(c, own_bits));
            case 'C':
                return out_.code_point(read_character(c, other_bits));
            case 'w':
                return out_.code_point(read_character(c, 16));
            case 's':
                return text_argument(c, own_bits);
            case 'S':
                return text_argument(c, other_bits);
            case 'n':
                return store_count(c.int_bits);
            case 'r':
                return guid(c, lower_digits);
            case 'R':
                return guid(c, upper_digits);
            case 't':
                return unix_time(c);
            case 'T':
                return timestamp(va_arg(args_.list, u64), true, c);
            case '%':
                return out_.unit('%');
            default:
                return;  // not a conversion: consumed, nothing written
        }
    }

    // 8- and 16-bit arguments arrive promoted to int and are narrowed here.
    template <class Wide, class Promoted, class Narrow8, class Narrow16>
    Wide read_integer(u32 bits) {
        switch (bits) {
            case 8:
                return Narrow8(va_arg(args_.list, Promoted));
            case 16:
                return Narrow16(va_arg(args_.list, Promoted));
            case 64:
                return va_arg(args_.list, Wide);
            default:
                return va_arg(args_.list, Promoted);
        }
    }
    u64 read_unsigned(u32 bits) { return read_integer<u64, unsigned, u8, u16>(bits); }
    i64 read_signed(u32 bits) { return read_integer<i64, int, i8, i16>(bits); }

    // A 64-bit size reads a 64-bit argument; beyond 32 bits it is no code point.
    u32 read_character(const conversion_t& c, u32 default_bits) {
        if (c.int_bits == 64) {
            const u64 value = va_arg(args_.list, u64);
            return value > 0xFFFFFFFFu ? str::bad_cp : u32(value);
        }
        const u32 value = va_arg(args_.list, unsigned);
        switch (c.char_bits != 0 ? c.char_bits : default_bits) {
            case 8:
                return value & 0xFF;
            case 16:
                return value & 0xFFFF;
            default:
                return value;
        }
    }

    void signed_decimal(const conversion_t& c) {
        const i64 value = read_signed(c.int_bits);
        u32 sign = 0;
        if (value < 0)
            sign = '-';
        else if (c.flags & flag::plus)
            sign = '+';
        else if (c.flags & flag::space)
            sign = ' ';
        integer(value < 0 ? 0 - u64(value) : u64(value), sign, 10, lower_digits, c);
    }

    // The `0` flag turns the padding into zeros, so the field is always `width` wide.
    void integer(u64 magnitude, u32 sign, u32 base, const char* table, const conversion_t& c) {
        char digits[22];  // 2^64 - 1 in octal
        u32 n = 0;
        do {
            digits[n++] = table[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
        u32 prefix = 0;
        if (c.flags & flag::alternate) prefix = base == 8 ? 1 : base == 16 ? 2 : 0;

        const u64 precision = c.precision == no_precision ? 0 : c.precision;
        u64 zeros = precision > n ? precision - n : 0;
        const u64 used = (sign != 0 ? 1 : 0) + n + zeros + prefix;
        u64 pad = c.width > used ? c.width - used : 0;
        if (c.flags & flag::zero) {
            zeros += pad;
            pad = 0;
        }

        if (!(c.flags & flag::left)) out_.repeat(' ', pad);
        if (sign != 0) out_.unit(sign);
        for (u32 i = 0; i < prefix; ++i) out_.unit(u8(table[prefix_offset + i]));
        out_.repeat('0', zeros);
        for (u32 i = n; i > 0; --i) out_.unit(u8(digits[i - 1]));
        if (c.flags & flag::left) out_.repeat(' ', pad);
    }

    // An explicit character size chooses the text's encoding over the conversion's default.
    void text_argument(const conversion_t& c, u32 default_bits) {
        const void* text = va_arg(args_.list, const void*);
        switch (c.char_bits != 0 ? c.char_bits : default_bits) {
            case 8:
                return write_text(static_cast<const char*>(text), c);
            case 16:
                return write_text(static_cast<const char16_t*>(text), c);
            default:
                return write_text(static_cast<const u32*>(text), c);
        }
    }

    // The precision caps the code points taken from the source; spaces fill the field up to
    // the width, in code points.
    template <class Src>
    void write_text(const Src* text, const conversion_t& c) {
        const u64 most = c.precision == no_precision ? ~u64(0) : c.precision;
        u64 n = 0;
        u32 pos = 0;
        while (n < most && next_cp(text, &pos) != 0) ++n;
        const u64 pad = c.width > n ? c.width - n : 0;

        if (!(c.flags & flag::left)) out_.repeat(' ', pad);
        pos = 0;
        for (u64 i = 0; i < n; ++i) out_.code_point(next_cp(text, &pos));
        if (c.flags & flag::left) out_.repeat(' ', pad);
    }

    void store_count(u32 bits) {
        void* target = va_arg(args_.list, void*);
        if (target == nullptr) return;
        const u64 count = out_.count();
        switch (bits) {
            case 8:
                *static_cast<i8*>(target) = i8(count);
                break;
            case 16:
                *static_cast<i16*>(target) = i16(count);
                break;
            case 64:
                *static_cast<i64*>(target) = i64(count);
                break;
            default:
                *static_cast<i32*>(target) = i32(count);
                break;
        }
    }

    // A GUID in memory: a 32-bit field, two 16-bit fields and 8 bytes, little-endian.
    void guid(const conversion_t& c, const char* table) {
        const auto* g = static_cast<const u8*>(va_arg(args_.list, const void*));
        char text[37] = {};
        if (g != nullptr) {
            char* p = put_hex(text, load_le32(g), 8, table);
            *p++ = '-';
            p = put_hex(p, load_le16(g + 4), 4, table);
            *p++ = '-';
            p = put_hex(p, load_le16(g + 6), 4, table);
            *p++ = '-';
            for (u32 i = 8; i < 16; ++i) {
                if (i == 10) *p++ = '-';
                p = put_hex(p, g[i], 2, table);
            }
        }
        write_text(text, c);
    }

    // Seconds since 1970; before 1601 the product wraps like any unsigned arithmetic.
    void unix_time(const conversion_t& c) {
        const bool narrow = c.int_bits != 0 && c.int_bits <= 32;
        const i64 seconds = narrow ? va_arg(args_.list, int) : va_arg(args_.list, i64);
        timestamp((u64(seconds) + unix_epoch_seconds) * ticks_per_second, false, c);
    }

    void timestamp(u64 value, bool with_ms, const conversion_t& c) {
        const civil_time_t t = civil_from_filetime(value);
        char text[24];
        char* p = put_decimal(text, t.year, 4);
        *p++ = '-';
        p = put_decimal(p, t.month, 2);
        *p++ = '-';
        p = put_decimal(p, t.day, 2);
        *p++ = ' ';
        p = put_decimal(p, t.hour, 2);
        *p++ = ':';
        p = put_decimal(p, t.minute, 2);
        *p++ = ':';
        p = put_decimal(p, t.second, 2);
        if (with_ms) {
            *p++ = '.';
            p = put_decimal(p, t.millisecond, 3);
        }
        *p = 0;
        write_text(text, c);
    }

    output_c<Unit> out_;
    arguments_t& args_;
};

template <class Unit>
u64 format_units(Unit* buffer, u32 capacity, const Unit* format, va_list args) {
    arguments_t copy;
    va_copy(copy.list, args);
    const u64 needed = engine_c<Unit>(buffer, capacity, copy).run(format);
    va_end(copy.list);
    return needed;
}

u32 saturated(u64 count) { return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(count); }

// A probe into the stack; short outputs are copied from it, longer ones formatted again into
// the one block.
template <class Unit>
Unit* alloc_units(malloc_i& allocator, const Unit* format, va_list args) {
    Unit probe[units_on_stack];
    const u64 needed = format_units(probe, units_on_stack, format, args);
    const u64 bytes = (needed + 1) * sizeof(Unit);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    auto* text = static_cast<Unit*>(allocator.alloc(u32(bytes)));
    if (text == nullptr) return nullptr;
    if (needed < units_on_stack)
        str::move_units(text, probe, u32(needed) + 1);
    else
        format_units(text, u32(needed) + 1, format, args);
    return text;
}

}  // namespace

u32 vformat_into(char* buffer, u32 capacity, const char* format, va_list args) {
    return saturated(format_units(buffer, capacity, format, args));
}

u32 vformat_into(char16_t* buffer, u32 capacity, const char16_t* format, va_list args) {
    return saturated(format_units(buffer, capacity, format, args));
}

u32 format_into(char* buffer, u32 capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const u32 needed = vformat_into(buffer, capacity, format, args);
    va_end(args);
    return needed;
}

u32 format_into(char16_t* buffer, u32 capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const u32 needed = vformat_into(buffer, capacity, format, args);
    va_end(args);
    return needed;
}

char* vformat_alloc(malloc_i& allocator, const char* format, va_list args) {
    return alloc_units(allocator, format, args);
}

char16_t* vformat_alloc(malloc_i& allocator, const char16_t* format, va_list args) {
    return alloc_units(allocator, format, args);
}

char* format_alloc(malloc_i& allocator, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = vformat_alloc(allocator, format, args);
    va_end(args);
    return text;
}

char16_t* format_alloc(malloc_i& allocator, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    char16_t* text = vformat_alloc(allocator, format, args);
    va_end(args);
    return text;
}

civil_time_t civil_from_filetime(u64 value) {
    static constexpr u32 month_starts[2][13] = {
        {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
        {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
    };
    const u64 ms = value / ticks_per_ms;
    u32 day = u32(ms / ms_per_day);  // at most 21350398 for the largest value
    const u32 time = u32(ms % ms_per_day);

    const u32 cycles = day / days_per_400_years;
    day %= days_per_400_years;
    // The last century of a cycle and the last year of a 4-year group have one day more.
    u32 centuries = day / days_per_100_years;
    if (centuries > 3) centuries = 3;
    day -= centuries * days_per_100_years;
    const u32 groups = day / days_per_4_years;
    day %= days_per_4_years;
    u32 years = day / days_per_year;
    if (years > 3) years = 3;
    day -= years * days_per_year;
    // Year 4 of a group is a leap year unless it ends a century other than the cycle's last.
    const bool leap = years == 3 && (groups != 24 || centuries == 3);

    civil_time_t t;
    t.year = 1601 + cycles * 400 + centuries * 100 + groups * 4 + years;
    t.month = 1;
    while (day >= month_starts[leap][t.month]) ++t.month;
    t.day = day - month_starts[leap][t.month - 1] + 1;
    t.hour = time / 3600000;
    t.minute = time / 60000 % 60;
    t.second = time / 1000 % 60;
    t.millisecond = time % 1000;
    return t;
}
