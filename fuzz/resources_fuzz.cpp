// The launcher's resource readers on fuzzed resources, installed in the host build's resource
// table: an option's text and flag from an OPTION resource, the unpacked bytes of an "lzmafile"
// resource, and the translation script loaded from it into the user-text table.
//
// Input: flags (bit 0: the flag's value before ReadOptionFlag), u16 size of the OPTION
// resource, its bytes, then the "lzmafile" resource "usertext" (the 13-byte header and the
// stream). Each resource lies in a block of exactly its size. The loader takes the unpacked size
// the header announces from its allocator before it decodes, up to 2 GiB as the format allows
// (the resource is the launcher's own); an announced size between max_unpacked_bytes and that
// limit is lowered to max_unpacked_bytes, so that a run stays small. LoadUserTexts runs when there
// is no script or when the unpacked script ends within the budget of fuzz/script_budget.h.
#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "base/pool.h"
#include "base/str.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/script_budget.h"
#include "image/lzma_block_decompressor.h"
#include "launcher/lzma_resource.h"
#include "launcher/options.h"
#include "launcher/resources_posix.h"
#include "launcher/user_texts_loader.h"
#include "usertext/user_text.h"

namespace {

constexpr char16_t user_text_resource[] = u"usertext";
constexpr u32 terminator_bytes = 4;
constexpr u64 max_unpacked_bytes = 16u << 20;
constexpr size_t unpacked_size_at = 5;  // behind the properties byte and the dictionary size

void bound_unpacked_size(std::vector<u8>& lzmafile) {
    if (lzmafile.size() < lzma_header_size) return;
    u64 size = 0;
    for (size_t i = 0; i < 8; ++i) size |= u64(lzmafile[unpacked_size_at + i]) << (8 * i);
    if (size <= max_unpacked_bytes || size >= lzma_max_unpacked_size) return;
    for (size_t i = 0; i < 8; ++i)
        lzmafile[unpacked_size_at + i] = u8(max_unpacked_bytes >> (8 * i));
}

// The option's units up to the first zero unit or the end of the data.
std::vector<char16_t> option_units(const std::vector<u8>& bytes) {
    std::vector<char16_t> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = load_le16(bytes.data() + i);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

void check_option(const std::vector<u8>& bytes, bool flag_before) {
    kv_mp_c pool;
    const char16_t* text = ReadOptionText(pool, option_run_exe);
    fuzz_check(text != nullptr, "an option's text is there while memory lasts");
    const std::vector<char16_t> units = option_units(bytes);
    fuzz_check(str::len(text) == units.size() && std::equal(units.begin(), units.end(), text),
               "an option's text is its units up to the first zero unit");
    bool flag = flag_before;
    fuzz_check(ReadOptionFlag(option_run_exe, flag) == err::success,
               "an option's flag is read while memory lasts");
    fuzz_check(!units.empty() || flag == flag_before, "an empty option leaves the flag alone");
}

// The unpacked script, converted as the user-text table converts it; empty when there is none.
std::vector<char16_t> unpacked_script() {
    kv_mp_c pool;
    u32 length = 7;
    const u8* data = LoadLzmaResource(pool, user_text_resource, &length);
    fuzz_check((data == nullptr) == (length == 0), "unpacked bytes come with their count");
    if (data == nullptr) return {};
    for (u32 i = 0; i < terminator_bytes; ++i)
        fuzz_check(data[length + i] == 0, "unpacked bytes end in four zero bytes");
    const char* utf8 = reinterpret_cast<const char*>(data);
    std::vector<char16_t> script(str::convert(nullptr, 0, utf8, length) + 1);
    str::convert(script.data(), u32(script.size()), utf8, length);
    return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const bool flag_before = (input.number<u8>() & 1) != 0;
    const std::vector<u8> option = input.bytes(input.number<u16>());
    std::vector<u8> lzmafile = input.rest();
    bound_unpacked_size(lzmafile);
    const auto option_block = exact_bytes(option.data(), option.size());
    const auto lzmafile_block = exact_bytes(lzmafile.data(), lzmafile.size());
    const TestResource table[] = {
        {u"OPTION", option_run_exe, option_block.get(), u32(option.size())},
        {u"lzmafile", user_text_resource, lzmafile_block.get(), u32(lzmafile.size())},
    };
    resources_test_install(table, 2);

    check_option(option, flag_before);
    const std::vector<char16_t> script = unpacked_script();
    if (script.empty() || ends_within_budget(script.data(), UserTextLanguage())) {
        UserTextTestRestart();
        LoadUserTexts();
    }
    resources_test_install(nullptr, 0);
    return 0;
}
