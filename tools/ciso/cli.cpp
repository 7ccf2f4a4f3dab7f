#include "tools/ciso/cli.h"

#include "base/error_text.h"
#include "base/format.h"
#include "base/str.h"
#include "tools/ciso/ciso_main.h"

namespace {

constexpr u64 one_k = 1024;

}  // namespace

err_t CisoProcessConsole::write(CisoStream stream, std::string_view text) {
    return console_write(stream, text.data(), u32(text.size()));
}

bool CisoProcessConsole::is_terminal(CisoStream stream) { return console_is_terminal(stream); }

// Appends `at` without a separator, so a caller's text brings its own leading space, as in " at
// block 17".
int CisoContext::fail(std::string_view what, std::string_view failed, err_t error,
                      std::string_view at) {
    return fail(what, std::string(failed) + " " + error_message(error) + std::string(at));
}

std::string error_message(err_t error) {
    char code[16];
    format_into(code, sizeof code, "%u", error);
    return std::string("(error ") + code + ", " + error_text(error) + ")";
}

int CisoContext::fail(std::string_view what, std::string_view message) {
    warn(what, message);
    return exit_failure;
}

// An empty `what` drops its prefix along with the colon. The line is assembled first and goes out
// in a single write.
void CisoContext::warn(std::string_view what, std::string_view message) {
    std::string line = std::string("ciso: ") + command.name + ": ";
    if (!what.empty()) line.append(what).append(": ");
    line.append(message).append("\n");
    console.write(CisoStream::err, line);
}

int CisoContext::usage(std::string_view problem) {
    std::string text = std::string("ciso: ") + command.name + ": ";
    text.append(problem).append("\nusage: ").append(command.usage).append("\n");
    text.append("Try 'ciso ").append(command.name).append(" --help'.\n");
    console.write(CisoStream::err, text);
    return exit_usage;
}

// Converts twice: the first call, with no buffer, only yields the length for sizing the string.
// The second passes size() + 1 as capacity, counting the terminator slot the string keeps past its
// end.
std::string utf8(std::u16string_view text) {
    const u32 units = u32(text.size());
    std::string out(str::convert(static_cast<char*>(nullptr), 0, text.data(), units), '\0');
    str::convert(out.data(), u32(out.size()) + 1, text.data(), units);
    return out;
}

std::u16string utf16(std::string_view text) {
    const u32 units = u32(text.size());
    std::u16string out(str::convert(static_cast<char16_t*>(nullptr), 0, text.data(), units), u'\0');
    str::convert(out.data(), u32(out.size()) + 1, text.data(), units);
    return out;
}

// Halving both numbers keeps their ratio while making the product fit. With scale 1000, 2^60 of
// 2^61 is shifted six times to 2^54 of 2^55 and gives 500. The scale must not be 0, since it
// divides the limit.
u64 scaled_share(u64 part, u64 whole, u64 scale) {
    while (part > ~u64(0) / scale) {
        part >>= 1;
        whole >>= 1;
    }
    // Tested after the loop because the shifts can also bring a small whole down to 0.
    return whole == 0 ? 0 : part * scale / whole;
}

// A scale of 1000 yields tenths of a percent: 2 of 3 gives 666, printed as "66.6%".
std::string percent_text(u64 part, u64 whole) {
    const u64 tenths = scaled_share(part, whole, 1000);
    char text[32];
    format_into(text, sizeof text, "%I64u.%I64u%%", tenths / 10, tenths % 10);
    return text;
}

std::string count_text(u64 n, const char* one, const char* many) {
    char text[48];
    format_into(text, sizeof text, "%I64u %s", n, n == 1 ? one : many);
    return text;
}

std::string hex_text(const u8* bytes, u32 length) {
    std::string text;
    for (u32 i = 0; i < length; ++i) {
        char pair[3];
        format_into(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string human_size(u64 bytes) {
    char text[32];
    if (bytes < one_k) {
        format_into(text, sizeof text, "%I64u bytes", bytes);
        return text;
    }
    constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    u32 unit = 0;
    u64 scale = one_k;
    // Picks the largest unit that leaves at least 1 before the point: 1572864 bytes is 1536 KiB,
    // so the loop steps once to MiB, and the tenths come to 15, "1.5 MiB". The scale ends at 2^60
    // at most.
    while (unit + 1 < std::size(units) && bytes / scale >= one_k) {
        scale *= one_k;
        ++unit;
    }
    // Tenths, rounded to nearest, without floating point (the remainder times 10 stays below
    // 2^64 for every scale up to 2^60).
    const u64 tenths = bytes / scale * 10 + (bytes % scale * 10 + scale / 2) / scale;
    format_into(text, sizeof text, "%I64u.%I64u %s", tenths / 10, tenths % 10, units[unit]);
    return text;
}
