// The launcher's configuration as resources: the names and encodings its readers expect.
#include "tools/pe/launcher_stub.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/byte_order.h"
#include "base/format.h"
#include "base/str.h"
#include "image/lzma_block_decompressor.h"
#include "tools/pe/lzmafile.h"
#include "usertext/user_text.h"

namespace {

constexpr char16_t option_type[] = u"OPTION";
constexpr char16_t run_exe_name[] = u"RUN_EXE";
constexpr char16_t use_stderr_name[] = u"USE_STDERR";
constexpr char16_t require_administrator_name[] = u"REQUIRE_ADMINISTRATOR";
constexpr char16_t verify_media_name[] = u"VERIFY_MEDIA";
constexpr char16_t wait_all_name[] = u"WAIT_ALL";
constexpr char16_t lzmafile_type[] = u"LZMAFILE";
constexpr char16_t usertext_name[] = u"USERTEXT";
constexpr char16_t flag_on[] = u"1";

// Replaces every language of the resource type/name with `data` in the default language, or
// only removes them when `data` is null.
err_t put(PeResourceEditor& editor, const char16_t* type, const char16_t* name, const u8* data,
          u32 size) {
    const PeResource resource{pe_resource_text(type),
                              pe_resource_text(name),
                              pe_resource_number(pe_language_default),
                              0,
                              data,
                              size};
    // Removal comes first in both cases, so a setting left out also clears what the stub carried.
    pe_resources_remove(editor, resource.type, resource.name);
    return data != nullptr ? pe_resources_set(editor, resource) : err::success;
}

// An option's value: UTF-16LE with its terminating zero unit; null text: the option is absent.
err_t put_option(PeResourceEditor& editor, const char16_t* name, const char16_t* text) {
    if (str::is_empty(text)) return put(editor, option_type, name, nullptr, 0);
    const u64 size = (u64(str::len(text)) + 1) * sizeof(char16_t);
    if (size > 0xFFFFFFFFu) return err::invalid_parameter;
    auto* bytes = static_cast<u8*>(editor.allocator->alloc(u32(size)));
    if (bytes == nullptr) return err::out_of_memory;
    for (u32 i = 0; text[i] != 0; ++i) store_le16(bytes + 2 * i, text[i]);
    return put(editor, option_type, name, bytes, u32(size));
}

// A flag that is off is removed, not stored with another value, so its absence is what means off.
err_t put_flag(PeResourceEditor& editor, const char16_t* name, bool on) {
    return put_option(editor, name, on ? flag_on : nullptr);
}

err_t put_script(PeResourceEditor& editor, const LauncherSettings& settings) {
    const u32 size = settings.translation_script_size;
    if (size == 0) return put(editor, lzmafile_type, usertext_name, nullptr, 0);
    // The packed size is not known in advance, so the buffer is made for the encoder's upper
    // bound, and only the `produced` bytes become the resource.
    const u64 bound = lzmafile_bound(size);
    if (bound > 0xFFFFFFFFu) return err::invalid_parameter;
    auto* body = static_cast<u8*>(editor.allocator->alloc(u32(bound)));
    if (body == nullptr) return err::out_of_memory;
    u32 produced = 0;
    // An encoder error returns before put, so the editor's script resource has not been touched by
    // then.
    if (err_t e = lzmafile_encode(settings.translation_script, size, body, u32(bound), &produced))
        return e;
    return put(editor, lzmafile_type, usertext_name, body, produced);
}

// The option's text as the launcher reads it: the data's units up to the first zero unit.
char16_t* option_text(const PeResourceEditor& editor, const char16_t* name) {
    const PeResource* option =
        pe_resources_find(editor, pe_resource_text(option_type), pe_resource_text(name));
    const u32 units = option == nullptr ? 0 : option->size / sizeof(char16_t);
    auto* text = static_cast<char16_t*>(editor.allocator->alloc((units + 1) * sizeof(char16_t)));
    if (text == nullptr) return nullptr;
    u32 length = 0;
    while (length < units && (text[length] = char16_t(load_le16(option->data + 2 * length))) != 0)
        ++length;
    text[length] = 0;
    return text;
}

err_t read_flag(const PeResourceEditor& editor, const char16_t* name, bool* out) {
    const char16_t* text = option_text(editor, name);
    // Null stands only for failed memory here. An option that is absent gives empty text, and the
    // flag reads as false.
    if (text == nullptr) return err::out_of_memory;
    *out = !str::is_empty(text) && parse_value(text, all_units, nullptr) != 0;
    return err::success;
}

// The launcher's marks: keys of its message texts.
constexpr const char16_t* launcher_marks[] = {ut_key_error_corrupt_or_incomplete_media,
                                              ut_key_error_extracting_media};

bool holds_utf16(const u8* bytes, u32 size, const char16_t* text) {
    std::vector<u8> pattern;
    for (u32 i = 0; text[i] != 0; ++i) {
        u8 unit[2];
        store_le16(unit, text[i]);
        pattern.insert(pattern.end(), unit, unit + sizeof unit);
    }
    return std::search(bytes, bytes + size, pattern.begin(), pattern.end()) != bytes + size;
}

}  // namespace

bool launcher_stub_is_launcher(const u8* stub, u32 size) {
    PeImage image{};
    if (pe_image_parse(stub, size, &image) != err::success) return false;
    if (load_le16(stub + image.coff_at + pe::machine_at) != pe::machine_i386) return false;
    return std::all_of(
        std::begin(launcher_marks), std::end(launcher_marks),
        [&](const char16_t* mark) { return holds_utf16(stub, image.sections_end, mark); });
}

err_t launcher_stub_configure(const u8* stub, u32 stub_size, const LauncherSettings& settings,
                              const PeWriteOptions& options, malloc_i& allocator,
                              LauncherStub* out) {
    *out = {};
    PeResourceEditor editor{};
    // The steps below gather their changes in the editor, and the executable is produced only by
    // the write at the end. `out` was reset above and is filled last, so any failure leaves it
    // empty.
    if (err_t e = pe_resources_open(stub, stub_size, allocator, &editor)) return e;
    if (err_t e = put_option(editor, run_exe_name, settings.run_exe)) return e;
    if (err_t e = put_flag(editor, use_stderr_name, settings.use_stderr)) return e;
    if (err_t e = put_flag(editor, require_administrator_name, settings.require_administrator))
        return e;
    if (err_t e = put_flag(editor, verify_media_name, settings.verify_media)) return e;
    if (err_t e = put_flag(editor, wait_all_name, settings.wait_all)) return e;
    if (err_t e = put_script(editor, settings)) return e;
    // Applied to the same editor after the options and the script, so a single write covers all
    // the changes.
    if (err_t e = vendor_resources_apply(editor, settings.vendor)) return e;
    PeWritten written{};
    // The checksum's position returned below is the optional header's offset, as parsed from the
    // stub, plus the field's place within that header.
    if (err_t e = pe_resources_write(editor, options, &written)) return e;
    *out = {written.bytes, written.size, written.signature_dropped, written.overlay_dropped,
            editor.image.optional_at + pe::checksum_at};
    return err::success;
}

err_t launcher_stub_read(const u8* head, u32 size, malloc_i& allocator, LauncherStubSettings* out) {
    *out = {};
    PeResourceEditor editor{};
    if (err_t e = pe_resources_open_head(head, size, allocator, &editor)) return e;
    // Collected in a local copy, so an error halfway through leaves `out` reset and not partly
    // filled.
    LauncherStubSettings settings{};
    settings.run_exe = option_text(editor, run_exe_name);
    // An unset option gives empty text, not null, so null here can only mean that memory ran out.
    if (settings.run_exe == nullptr) return err::out_of_memory;
    if (err_t e = read_flag(editor, use_stderr_name, &settings.use_stderr)) return e;
    if (err_t e = read_flag(editor, require_administrator_name, &settings.require_administrator))
        return e;
    if (err_t e = read_flag(editor, verify_media_name, &settings.verify_media)) return e;
    if (err_t e = read_flag(editor, wait_all_name, &settings.wait_all)) return e;
    // Nothing is unpacked; only the packed size is reported. It stays 0 when the resource is
    // missing or no longer than the header.
    const PeResource* script =
        pe_resources_find(editor, pe_resource_text(lzmafile_type), pe_resource_text(usertext_name));
    // The launcher takes a body no longer than its header for none.
    if (script != nullptr && script->size > lzma_header_size)
        settings.translation_script_size = script->size;
    *out = settings;
    return err::success;
}
