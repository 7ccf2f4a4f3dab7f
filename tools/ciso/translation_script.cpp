#include "tools/ciso/translation_script.h"

#include <algorithm>
#include <cstring>

#include "base/str.h"
#include "tools/ciso/cli.h"
#include "usertext/user_text.h"

namespace {

// The language the launcher reports where it finds none.
constexpr char16_t check_language[] = u"ENU";

// Everything the script writes, line by line.
class ScriptOutput final : public UtOut {
public:
    // Text that does not end a line waits in pending_, so a line written in several pieces becomes
    // one entry.
    int Write(const char16_t* text, bool line_end) override {
        pending_ += utf8(text);
        if (line_end) {
            lines.push_back(std::move(pending_));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is gathered.
            pending_.clear();
        }
        return 0;
    }
    // Call after the run and before reading `lines`; otherwise a last line that was never ended is
    // lost.
    void finish() {
        if (!pending_.empty()) lines.push_back(std::move(pending_));
    }
    std::vector<std::string> lines;

private:
    std::string pending_;
};

bool is_blank(u8 byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// The shortest form is the only well-formed one; surrogates and code points beyond U+10FFFF
// have none.
bool well_formed(u32 cp, u32 length) {
    // Indexed by the sequence's length in bytes: a two-byte sequence must give at least 0x80, so
    // U+002F spelled in two bytes is refused and U+00E9 passes. A failed decode is ruled out
    // before the table is used.
    constexpr u32 smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp != str::bad_cp && cp >= smallest[length] && cp <= 0x10FFFF &&
           (cp < 0xD800 || cp > 0xDFFF);
}

// The offset of the first byte that is no part of a well-formed UTF-8 sequence, or the size.
size_t first_bad_byte(const std::vector<u8>& script) {
    const char* text = reinterpret_cast<const char*>(script.data());
    u32 pos = 0;
    while (pos < script.size()) {
        // decode_cp moves `pos` on; the saved start gives both the sequence's length and the
        // offset to report.
        const u32 at = pos;
        const u32 cp = str::decode_cp(text, u32(script.size()), &pos);
        if (!well_formed(cp, pos - at)) return at;
    }
    return script.size();
}

std::string number(size_t n) { return std::to_string(n); }

}  // namespace

ScriptCheck translation_script_check(const std::vector<u8>& script) {
    ScriptCheck check;
    constexpr u8 byte_order_mark[] = {0xEF, 0xBB, 0xBF};
    const bool marked =
        script.size() >= 3 && std::equal(byte_order_mark, byte_order_mark + 3, script.begin());
    if (std::all_of(script.begin() + (marked ? 3 : 0), script.end(), is_blank)) {
        check.problem = "is empty";
        return check;
    }
    const auto zero = std::find(script.begin(), script.end(), u8(0));
    if (zero != script.end()) {
        check.problem = "holds a zero byte at offset " + number(size_t(zero - script.begin())) +
                        ", where the launcher stops reading it";
        return check;
    }
    if (const size_t bad = first_bad_byte(script); bad != script.size()) {
        check.problem = "is not UTF-8 text (byte " + number(bad) + ")";
        return check;
    }
    ScriptOutput output;
    const i32 errors = UserTextAddData(
        &output, check_language, reinterpret_cast<const char*>(script.data()), u32(script.size()));
    output.finish();
    check.output = std::move(output.lines);
    if (errors != 0)
        check.problem =
            "writes " + count_text(u64(errors), "error", "errors") + " when the launcher runs it";
    return check;
}
