/*
 * Turns the ciso command line into a list of options and positionals, and reads sizes with binary
 * suffixes. ciso_parse_args looks each argument up in the caller's option table and stores
 * pointers into that table, so the table must outlive the CisoArgs that has and value later
 * search. Problems come back as text or as an empty optional; nothing is printed here.
 */
#include "tools/ciso/args.h"

#include "tools/ciso/cli.h"

namespace {

const CisoOption* find_long(const CisoOption* options, u32 count, std::u16string_view name) {
    for (u32 i = 0; i < count; ++i)
        if (utf16(options[i].name) == name) return &options[i];
    return nullptr;
}

// The test for 0 skips options without a short name, which a zero unit in the argument would
// otherwise match.
const CisoOption* find_short(const CisoOption* options, u32 count, char16_t letter) {
    for (u32 i = 0; i < count; ++i)
        if (options[i].letter != 0 && char16_t(options[i].letter) == letter) return &options[i];
    return nullptr;
}

std::string quoted(std::u16string_view text) { return "'" + utf8(text) + "'"; }

}  // namespace

bool CisoArgs::has(const char* name) const {
    for (const auto& [option, given] : options)
        if (std::string_view(option->name) == name) return true;
    return false;
}

// Goes through the whole list so that the last occurrence wins. An option that takes no value
// gives an empty string when present, not an empty optional.
std::optional<std::u16string> CisoArgs::value(const char* name) const {
    std::optional<std::u16string> found;
    for (const auto& [option, given] : options)
        if (std::string_view(option->name) == name) found = given;
    return found;
}

std::string ciso_parse_args(const CisoOption* options, u32 option_count, const std::u16string* args,
                            u32 arg_count, CisoArgs* out) {
    *out = {};
    bool options_ended = false;
    for (u32 i = 0; i < arg_count; ++i) {
        const std::u16string_view arg = args[i];
        // A lone "-" is too short to be an option and counts as positional, as does everything
        // after "--".
        if (options_ended || arg.size() < 2 || arg[0] != u'-') {
            out->positional.emplace_back(arg);
            continue;
        }
        if (arg == u"--") {
            options_ended = true;
            continue;
        }
        const CisoOption* option = nullptr;
        std::optional<std::u16string_view> attached;
        // The part of the argument that messages name: the option without its attached value.
        std::u16string_view shown = arg;
        if (arg[1] == u'-') {
            // For "--level=6" the equals sign is at 7, so the name is the 5 units from 2, "level",
            // and the value is "6". "--level=" attaches an empty value, which still counts as
            // given.
            const size_t equals = arg.find(u'=');
            const std::u16string_view name =
                arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
            shown = arg.substr(0, equals);
            option = find_long(options, option_count, name);
            if (equals != arg.npos) attached = arg.substr(equals + 1);
        } else {
            shown = arg.substr(0, 2);
            option = find_short(options, option_count, arg[1]);
            if (option != nullptr && arg.size() > 2) {
                // Short options cannot be grouped: anything behind the letter is a value, so "-lf"
                // is refused when -l takes none.
                if (!option->takes_value) return "option " + quoted(shown) + " takes no value";
                attached = arg.substr(2);
            }
        }
        if (option == nullptr) return "unknown option " + quoted(shown);
        if (!option->takes_value) {
            if (attached) return "option " + quoted(shown) + " takes no value";
            out->options.emplace_back(option, std::u16string());
            continue;
        }
        if (!attached) {
            if (i + 1 == arg_count) return "option " + quoted(shown) + " needs a value";
            // The next argument is taken as it stands, even if it starts with a dash: "-o --force"
            // gives -o the value "--force".
            attached = args[++i];
        }
        out->options.emplace_back(option, std::u16string(*attached));
    }
    return {};
}

std::optional<u64> ciso_parse_size(const std::u16string& text, const char* suffixes) {
    u64 value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const u64 digit = u64(text[i] - u'0');
        // Tests before multiplying that value * 10 + digit still fits into 64 bits, as the wrapped
        // result could not be told from a valid one.
        if (value > (~u64(0) - digit) / 10) return {};
        value = value * 10 + digit;
    }
    if (i == 0) return {};
    std::u16string_view rest = std::u16string_view(text).substr(i);
    if (rest.empty()) return value;
    u32 shift = 0;
    for (const char* s = suffixes; *s != 0; ++s) {
        // Setting bit 0x20 makes the comparison ignore case.
        if ((rest[0] | 0x20) == (char16_t(*s) | 0x20)) {
            const std::string_view units = "KMG";
            // K, M and G stand at 0, 1 and 2, giving shifts of 10, 20 and 30. The entries of
            // suffixes must be capitals: for any other character find returns npos, the sum wraps
            // to 0 and the text is refused.
            shift = 10 * u32(units.find(*s) + 1);
        }
    }
    if (shift == 0) return {};
    rest.remove_prefix(1);
    if (rest != u"" && rest != u"B" && rest != u"iB") return {};
    // Refuses a value whose top bits the shift would push out. "4KiB" passes and gives 4 << 10,
    // which is 4096.
    if (value > (~u64(0) >> shift)) return {};
    return value << shift;
}
