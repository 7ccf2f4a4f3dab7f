#include "process/command_line.h"

#include "base/str.h"

namespace {

// The units the run time's argument parser splits on (space and tab), and the line breaks some
// parsers count as blanks: an argument holding any of them is enclosed.
bool needs_enclosing(const char16_t* arg) {
    if (str::is_empty(arg)) return true;
    for (const char16_t* p = arg; *p != 0; ++p)
        if (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\v') return true;
    return false;
}

// Writes one quoted argument at *pos of out (capacity cap; null only measures), advancing *pos.
class CommandLineWriter {
public:
    CommandLineWriter(char16_t* out, u64 cap) : out_(out), cap_(cap) {}

    void put(char16_t unit, u64 count = 1) {
        for (u64 i = 0; i < count; ++i, ++pos_)
            if (out_ != nullptr && pos_ < cap_) out_[pos_] = unit;
    }

    void argument(const char16_t* arg, bool first) {
        const bool enclose = first || needs_enclosing(arg);
        if (enclose) put(u'"');
        u64 backslashes = 0;
        for (const char16_t* p = str::or_empty(arg); *p != 0; ++p) {
            if (*p == u'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled and the quote escaped; others stay single.
            put(u'\\', *p == u'"' ? 2 * backslashes + 1 : backslashes);
            put(*p);
            backslashes = 0;
        }
        // Before the closing quote a trailing run is doubled, so it does not escape the quote.
        put(u'\\', enclose ? 2 * backslashes : backslashes);
        if (enclose) put(u'"');
    }

    u64 length() const { return pos_; }

private:
    char16_t* out_;
    u64 cap_;
    u64 pos_ = 0;
};

u64 write_command_line(char16_t* out, u64 cap, const char16_t* const* argv) {
    CommandLineWriter writer(out, cap);
    for (u32 i = 0; argv != nullptr && argv[i] != nullptr; ++i) {
        if (i != 0) writer.put(u' ');
        writer.argument(argv[i], i == 0);
    }
    return writer.length();
}

}  // namespace

char16_t* build_command_line(malloc_i& allocator, const char16_t* const* argv) {
    const u64 length = write_command_line(nullptr, 0, argv);
    const u64 bytes = (length + 1) * sizeof(char16_t);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    auto* line = static_cast<char16_t*>(allocator.alloc(u32(bytes)));
    if (line != nullptr) write_command_line(line, length, argv);
    return line;
}
