// The script language with its standard commands, and the user-text table with its `text`
// command and look-ups.
//
// Input: flags, then counted fields (a length byte and the bytes): an environment entry (wide
// units), the language (UTF-8), two insertions (UTF-8; length 255: a null insertion) and two
// keys to look up (UTF-8); the rest is the script. Flags: bit 0 the script is wide units (else
// UTF-8, converted), bit 1 it is terminated and run with length all_units, bit 2 the bytes also
// run as a translation script through UserTextAddData.
//
// Scripts may loop without end (`while {out 1} {}`) or grow a variable without bound; the
// language has no limit of its own. The parser of this target therefore takes its memory from
// the budget of fuzz/script_budget.h, and a translation script runs through UserTextAddData only
// when it ends within that budget.
#include <cstdlib>
#include <vector>

#include "base/str.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/script_budget.h"
#include "scf/scf_parser.h"
#include "usertext/user_text.h"

namespace {

constexpr u8 null_marker = 0xFF;

class DiscardOutput final : public scf_parser_output_i {
public:
    void out(const char16_t*) override {}
    void err(const char16_t*) override {}
};

class DiscardSink final : public UtOut {
public:
    int Write(const char16_t*, bool) override { return 0; }
};

std::vector<char16_t> utf8_to_wide(const std::vector<u8>& bytes) {
    const char* utf8 = reinterpret_cast<const char*>(bytes.data());
    std::vector<char16_t> wide(str::convert(nullptr, 0, utf8, u32(bytes.size())) + 1);
    str::convert(wide.data(), u32(wide.size()), utf8, u32(bytes.size()));
    return wide;
}

void run_script(const ExactText<char16_t>& script, bool terminated,
                const char16_t* environment_entry) {
    const char16_t* const environment[] = {u"PATH=C:\\bin", u"=C:=C:\\dir",    u"EMPTY=",
                                           u"NOVALUE",      environment_entry, nullptr};
    DiscardOutput output;
    scf_parser_i* parser = ScfNewParser(&output, environment, budget_memory);
    if (parser == nullptr) return;
    parser->run_text(script.get(), terminated ? all_units : script.length);
    parser->release();
    budget.reset();
}

const char16_t* insertion(const std::vector<u8>& bytes, std::vector<char16_t>& wide) {
    if (bytes.size() == null_marker) return nullptr;
    wide = utf8_to_wide(bytes);
    return wide.data();
}

void run_user_texts(const std::vector<u8>& data, const std::vector<char16_t>& language,
                    const char16_t* first, const char16_t* second,
                    const std::vector<std::vector<char16_t>>& keys) {
    const char* utf8 = reinterpret_cast<const char*>(data.data());
    kv_heap_ma_c heap;
    char16_t* script = str::convert_dup(heap, utf8, u32(data.size()));
    if (script == nullptr) return;
    const bool ends = ends_within_budget(script, language.data());
    std::free(script);
    if (!ends) return;

    UserTextTestRestart();
    DiscardSink sink;
    UserTextAddData(&sink, language.data(), utf8, u32(data.size()));
    kv_mp_c pool;
    static constexpr const char16_t* default_keys[] = {
        ut_key_error_embedded_command_failed, ut_key_error_corrupt_or_incomplete_media,
        ut_key_error_extracting_media, ut_key_locale_neg_format, ut_key_missing_arg};
    for (const char16_t* key : default_keys)
        fuzz_check(UserTextGet2(pool, key, first, second) != nullptr, "a look-up has a text");
    for (const std::vector<char16_t>& key : keys) {
        fuzz_check(UserTextGet2(pool, key.data(), first, second) != nullptr,
                   "a look-up has a text");
        fuzz_check(UserTextGet1(pool, key.data(), first) != nullptr, "a look-up has a text");
        fuzz_check(UserTextGet(pool, key.data()) != nullptr, "a look-up has a text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const u8 flags = input.number<u8>();
    const bool wide = flags & 1;
    const bool terminated = flags & 2;
    const ExactText<char16_t> environment_entry = wide_text(input.counted(), true);
    const std::vector<char16_t> language = utf8_to_wide(input.counted());
    std::vector<char16_t> first_text;
    std::vector<char16_t> second_text;
    const char16_t* first = insertion(input.counted(), first_text);
    const char16_t* second = insertion(input.counted(), second_text);
    std::vector<std::vector<char16_t>> keys;
    keys.push_back(utf8_to_wide(input.counted()));
    keys.push_back(utf8_to_wide(input.counted()));
    const std::vector<u8> script_bytes = input.rest();

    if (wide) {
        run_script(wide_text(script_bytes, terminated), terminated, environment_entry.get());
    } else {
        const std::vector<char16_t> converted = utf8_to_wide(script_bytes);
        // The conversion's terminator is not part of the script.
        run_script(exact_text(converted.data(), converted.size() - 1, terminated), terminated,
                   environment_entry.get());
    }
    if (flags & 4) run_user_texts(script_bytes, language, first, second, keys);
    return 0;
}
