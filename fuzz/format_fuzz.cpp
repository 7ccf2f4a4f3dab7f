// The formatting engine with fuzzed formats and arguments, and value text (parse_value and
// format_value).
//
// Input: mode byte, u16 capacity, then
//   modes 0 to 2: the format (0: narrow, up to a zero byte; 1: wide, the same bytes as UTF-8;
//                 2: wide, little-endian units up to a zero unit) and the argument bytes;
//   mode 3:       flags, u32 maximum, a counted text (wide units), u64 value, u32 style,
//                 u32 minimum digits.
//
// The target reads each format the way the engine does to learn the type of every argument it
// will take, and passes exactly those types: an int for '*', integers of the conversion's size,
// terminated texts in blocks of their own size (valid as 8-, 16- and 32-bit texts alike), 16-byte
// GUID blocks and 8-byte %n targets (or null pointers). A format needing more than max_args
// arguments is cut in front of the conversion that would exceed them. Each format is run three
// ways: measuring, into a buffer of exactly the fuzzed capacity and into a block of its own
// (format_alloc); the counts must agree and the cut output must be the start of the whole one.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "base/format.h"
#include "base/str.h"
#include "fuzz/fuzz_input.h"

namespace {

// Every combination of argument types is one instantiation of the call: 6^4 of them.
constexpr u32 max_args = 4;
// Whole outputs are compared only up to this length; longer ones are counted and cut.
constexpr u32 max_compared_units = 1u << 16;
constexpr u8 null_marker = 0xFF;
constexpr u32 guid_bytes = 16;
constexpr u32 value_capacity_limit = 48;
constexpr u32 value_text_units = 64;

// 'p' reads a uintptr_t, which on the fuzzing host is the very type of u64.
static_assert(std::is_same_v<uintptr_t, u64>);

enum class Kind : u8 { int_value, unsigned_value, u64_value, i64_value, pointer, count_target };

struct Argument {
    Kind kind;
    int int_value;
    unsigned unsigned_value;
    u64 u64_value;
    i64 i64_value;
    const void* pointer;
    void* count_target;
};

// The engine's flag characters, width, precision and size, read as it reads them.
bool is_flag(u32 unit) {
    return unit == '-' || unit == '+' || unit == ' ' || unit == '#' || unit == '0';
}

struct Size {
    u32 int_bits = 0;
};

template <class Unit>
bool continues_with(const Unit* at, const char* ascii) {
    for (u32 i = 0; ascii[i] != 0; ++i)
        if (u32(at[i]) != u32(u8(ascii[i]))) return false;
    return true;
}

template <class Unit>
Unit* read_size(Unit* f, Size& size) {
    switch (u32(*f)) {
        case 'h':
            size.int_bits = 16;
            return f + 1;
        case 'l':
        case 'L':
            if (f[1] == 'l') {
                size.int_bits = 64;
                return f + 2;
            }
            size.int_bits = 32;
            return f + 1;
        case 'I':
            break;
        default:
            return f;
    }
    // After "I" only a whole "8", "16", "32" or "64" is a size.
    if (continues_with(f + 1, "8")) {
        size.int_bits = 8;
        return f + 2;
    }
    if (continues_with(f + 1, "16")) {
        size.int_bits = 16;
        return f + 3;
    }
    if (continues_with(f + 1, "32")) {
        size.int_bits = 32;
        return f + 3;
    }
    if (continues_with(f + 1, "64")) {
        size.int_bits = 64;
        return f + 3;
    }
    return f + 1;
}

// The type the conversion character reads, if any.
bool conversion_kind(u32 conversion, const Size& size, Kind* kind) {
    const bool wide_int = size.int_bits == 64;
    switch (conversion) {
        case 'd':
        case 'i':
            *kind = wide_int ? Kind::i64_value : Kind::int_value;
            return true;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'c':
        case 'C':
        case 'w':
            *kind = wide_int ? Kind::u64_value : Kind::unsigned_value;
            return true;
        case 'p':
        case 'P':
        case 'T':
            *kind = Kind::u64_value;
            return true;
        case 's':
        case 'S':
        case 'r':
        case 'R':
            *kind = Kind::pointer;
            return true;
        case 'n':
            *kind = Kind::count_target;
            return true;
        case 't':
            *kind = size.int_bits != 0 && size.int_bits <= 32 ? Kind::int_value : Kind::i64_value;
            return true;
        default:
            return false;
    }
}

// The owner of the blocks the pointer arguments point at.
struct Blocks {
    std::vector<std::unique_ptr<u32[]>> texts;
    std::vector<std::unique_ptr<u8[]>> guids;
    std::vector<std::unique_ptr<u64>> targets;
};

// Arguments for the conversions of format, in order, values from the input. Cuts the format
// (which is the target's own copy) where it would need more than max_args.
class ArgumentPlan {
public:
    ArgumentPlan(FuzzInput& input, Blocks& blocks) : input_(input), blocks_(blocks) {}

    template <class Unit>
    void plan(Unit* format) {
        for (Unit* f = format; *f != 0; ++f) {
            if (*f != '%') continue;
            Unit* const start = f;
            Kind kinds[3];
            u32 n = 0;
            for (++f; is_flag(u32(*f)); ++f) continue;
            if (*f == '*') {
                kinds[n++] = Kind::int_value;
                ++f;
            } else {
                while (str::is_digit(u32(*f))) ++f;
            }
            if (*f == '.') {
                ++f;
                if (*f == '*') {
                    kinds[n++] = Kind::int_value;
                    ++f;
                } else {
                    while (str::is_digit(u32(*f))) ++f;
                }
            }
            Size size;
            f = read_size(f, size);
            if (*f != 0 && conversion_kind(u32(*f), size, &kinds[n])) ++n;
            if (count_ + n > max_args) {
                *start = 0;
                return;
            }
            for (u32 i = 0; i < n; ++i) add(kinds[i], u32(*f));
            if (*f == 0) return;  // the engine stops here, after taking the '*' arguments
        }
    }

    const Argument* arguments() const { return arguments_; }
    u32 count() const { return count_; }

private:
    void add(Kind kind, u32 conversion) {
        Argument& a = arguments_[count_++];
        a = {};
        a.kind = kind;
        switch (kind) {
            case Kind::int_value:
                a.int_value = input_.number<int>();
                break;
            case Kind::unsigned_value:
                a.unsigned_value = input_.number<unsigned>();
                break;
            case Kind::u64_value:
                a.u64_value = input_.number<u64>();
                break;
            case Kind::i64_value:
                a.i64_value = input_.number<i64>();
                break;
            case Kind::pointer:
                a.pointer = conversion == 'r' || conversion == 'R' ? guid() : text();
                break;
            case Kind::count_target:
                a.count_target = target();
                break;
        }
    }

    // A length byte (null_marker: a null pointer), then the text's bytes, zero-filled to whole
    // 32-bit units and followed by a zero unit: a terminated text of every unit size.
    const void* text() {
        const std::vector<u8> bytes = input_.counted();
        if (bytes.size() == null_marker) return nullptr;
        const size_t units = (bytes.size() + 3) / 4 + 1;
        auto block = std::make_unique<u32[]>(units);
        if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
        blocks_.texts.push_back(std::move(block));
        return blocks_.texts.back().get();
    }

    const void* guid() {
        if (input_.number<u8>() == null_marker) return nullptr;
        const std::vector<u8> bytes = input_.bytes(guid_bytes);
        auto block = std::make_unique<u8[]>(guid_bytes);
        if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
        blocks_.guids.push_back(std::move(block));
        return blocks_.guids.back().get();
    }

    void* target() {
        if (input_.number<u8>() == null_marker) return nullptr;
        blocks_.targets.push_back(std::make_unique<u64>(0));
        return blocks_.targets.back().get();
    }

    FuzzInput& input_;
    Blocks& blocks_;
    Argument arguments_[max_args];
    u32 count_ = 0;
};

// What one format run needs besides its arguments.
struct FormatRun {
    const char* narrow;
    const char16_t* wide;  // used when narrow is null
    u32 capacity;
};

template <class Unit>
void check_format(const Unit* format, u32 capacity, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const u32 needed = vformat_into(static_cast<Unit*>(nullptr), 0, format, copy);
    va_end(copy);
    auto buffer = std::make_unique<Unit[]>(capacity != 0 ? capacity : 1);
    va_copy(copy, args);
    const u32 cut = vformat_into(capacity != 0 ? buffer.get() : nullptr, capacity, format, copy);
    va_end(copy);
    fuzz_check(cut == needed, "the count does not depend on the capacity");
    const u32 kept = capacity == 0 ? 0 : (needed < capacity ? needed : capacity - 1);
    if (capacity != 0) fuzz_check(buffer[kept] == 0, "the output is terminated");
    if (needed >= max_compared_units) return;

    kv_heap_ma_c heap;
    va_copy(copy, args);
    Unit* whole = vformat_alloc(heap, format, copy);
    va_end(copy);
    fuzz_check(whole != nullptr, "format_alloc of a short output");
    fuzz_check(whole[needed] == 0, "format_alloc terminates its output");
    fuzz_check(std::memcmp(whole, buffer.get(), kept * sizeof(Unit)) == 0,
               "a cut output is the start of the whole one");
    std::free(whole);
}

// The arguments arrive here as C variadic arguments of exactly their own types, which is how
// the engine receives them from format_into.
void run_format_call(const FormatRun* run, ...) {
    va_list args;
    va_start(args, run);
    if (run->narrow != nullptr)
        check_format(run->narrow, run->capacity, args);
    else
        check_format(run->wide, run->capacity, args);
    va_end(args);
}

// Calls run_format_call with the arguments as values of their own types.
template <class... Values>
void with_arguments(const FormatRun& run, const Argument* a, u32 n, Values... values) {
    if constexpr (sizeof...(Values) == max_args) {
        run_format_call(&run, values...);
    } else {
        if (n == 0) return run_format_call(&run, values...);
        switch (a->kind) {
            case Kind::int_value:
                return with_arguments(run, a + 1, n - 1, values..., a->int_value);
            case Kind::unsigned_value:
                return with_arguments(run, a + 1, n - 1, values..., a->unsigned_value);
            case Kind::u64_value:
                return with_arguments(run, a + 1, n - 1, values..., a->u64_value);
            case Kind::i64_value:
                return with_arguments(run, a + 1, n - 1, values..., a->i64_value);
            case Kind::pointer:
                return with_arguments(run, a + 1, n - 1, values..., a->pointer);
            case Kind::count_target:
                return with_arguments(run, a + 1, n - 1, values..., a->count_target);
        }
    }
}

void run_format(char* format, u32 capacity, FuzzInput& input) {
    Blocks blocks;
    ArgumentPlan plan(input, blocks);
    plan.plan(format);
    with_arguments(FormatRun{format, nullptr, capacity}, plan.arguments(), plan.count());
}

void run_format(char16_t* format, u32 capacity, FuzzInput& input) {
    Blocks blocks;
    ArgumentPlan plan(input, blocks);
    plan.plan(format);
    with_arguments(FormatRun{nullptr, format, capacity}, plan.arguments(), plan.count());
}

std::vector<char16_t> wide_units_until_zero(FuzzInput& input) {
    std::vector<char16_t> units;
    while (input.left() != 0) {
        const u16 unit = input.number<u16>();
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

// parse_value on a text that is terminated (any maximum) or not (a maximum within it), and
// format_value into a buffer of exactly the fuzzed capacity. What format_value writes reads back
// as the value.
void run_values(u32 capacity, FuzzInput& input) {
    const u8 flags = input.number<u8>();
    const bool terminated = flags & 1;
    u32 max = input.number<u32>();
    const ExactText<char16_t> text = wide_text(input.counted(), terminated);
    if (!terminated && max > text.length) max = text.length;
    u32 style = 0;
    parse_value(flags & 2 ? nullptr : text.get(), max, &style);

    const u64 value = input.number<u64>();
    style = input.number<u32>();
    const u32 min_digits = input.number<u32>();
    capacity %= value_capacity_limit;
    auto buffer = std::make_unique<char16_t[]>(capacity != 0 ? capacity : 1);
    format_value(capacity != 0 ? buffer.get() : nullptr, capacity, value, style, min_digits);
    if (capacity != 0)
        fuzz_check(str::len_n(buffer.get(), capacity) < capacity, "format_value terminates");

    char16_t whole[value_text_units];
    format_value(whole, value_text_units, value, style, min_digits);
    fuzz_check(u64(parse_value(whole, all_units, nullptr)) == value,
               "format_value's text reads back as its value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const u8 mode = input.number<u8>() % 4;
    const u32 capacity = input.number<u16>();
    switch (mode) {
        case 0: {
            ExactText<char> format = narrow_text(input.until_zero(), true);
            run_format(format.get(), capacity, input);
            break;
        }
        case 1: {
            const std::vector<u8> utf8 = input.until_zero();
            kv_heap_ma_c heap;
            char16_t* format = str::convert_dup(heap, reinterpret_cast<const char*>(utf8.data()),
                                                u32(utf8.size()));
            if (format != nullptr) run_format(format, capacity, input);
            std::free(format);
            break;
        }
        case 2: {
            const std::vector<char16_t> units = wide_units_until_zero(input);
            ExactText<char16_t> format = exact_text(units.data(), units.size(), true);
            run_format(format.get(), capacity, input);
            break;
        }
        default:
            run_values(capacity, input);
            break;
    }
    return 0;
}
