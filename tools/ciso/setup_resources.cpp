#include "tools/ciso/setup_resources.h"

#include <iterator>

#include "base/format.h"
#include "tools/ciso/stub_file.h"
#include "tools/pe/manifest.h"

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The version resource of the --version-info options: the keys given (a later one wins), in
// the order of version_keys; the fixed part from FileVersion and ProductVersion, each standing
// in for the other when only one is given.
std::string read_version(const CisoArgs& args, SetupResources* out) {
    std::string values[std::size(version_keys)];
    bool given[std::size(version_keys)] = {};
    for (const auto& [option, text] : args.options) {
        if (std::string_view(option->name) != "version-info") continue;
        const std::string pair = utf8(text);
        const size_t equals = pair.find('=');
        if (equals == pair.npos) return "version-info takes KEY=VALUE, not " + quoted(pair);
        const char* key = version_key(pair.substr(0, equals));
        if (key == nullptr)
            return "version-info: unknown key " + quoted(pair.substr(0, equals)) +
                   " (ProductName, ProductVersion, FileVersion, CompanyName, FileDescription, "
                   "LegalCopyright, OriginalFilename)";
        const std::string value = pair.substr(equals + 1);
        if (value.empty()) return std::string("version-info: ") + key + " needs a value";
        size_t index = 0;
        while (version_keys[index] != key) ++index;
        u64 number = 0;
        const std::string_view name = key;
        if ((name == version_key_file || name == version_key_product) &&
            !version_number_parse(value, &number))
            return std::string("version-info: ") + key +
                   " must be up to four numbers from 0 to 65535 separated by dots, not " +
                   quoted(value);
        values[index] = value;
        given[index] = true;
    }
    VersionFacts version;
    bool file_given = false, product_given = false;
    for (size_t i = 0; i < std::size(version_keys); ++i) {
        if (!given[i]) continue;
        version.strings.push_back({utf16(version_keys[i]), utf16(values[i])});
        const std::string_view key = version_keys[i];
        if (key == version_key_file)
            file_given = version_number_parse(values[i], &version.file_version);
        if (key == version_key_product)
            product_given = version_number_parse(values[i], &version.product_version);
    }
    if (!file_given) version.file_version = version.product_version;
    if (!product_given) version.product_version = version.file_version;
    std::vector<u8> block;
    if (version_resource_build(version, &block) != err::success)
        return "version-info: the texts are too long for a version resource (64 KiB)";
    out->has_version = !version.strings.empty();
    out->version = std::move(version);
    return {};
}

std::string version_text(u64 version) {
    char text[32];
    format_into(text, sizeof text, "%u.%u.%u.%u", u32(version >> 48), u32(version >> 32) & 0xFFFF,
                u32(version >> 16) & 0xFFFF, u32(version) & 0xFFFF);
    return text;
}

std::string line(const std::string& name, const std::string& value) {
    char label[32];
    // Names shorter than 23 characters are padded, so that their values start in the same column.
    format_into(label, sizeof label, "  %-23s", name.c_str());
    return label + value + "\n";
}

}  // namespace

VendorResources SetupResources::vendor() const {
    // The pointers refer to this object's own members: it must outlive the result, and neither the
    // icon list nor the level may be changed while the result is in use.
    VendorResources resources;
    resources.icon = icon.empty() ? nullptr : &icon;
    resources.version = has_version ? &version : nullptr;
    resources.execution_level = execution_level.empty() ? nullptr : execution_level.c_str();
    return resources;
}

int setup_resources_read(CisoContext& context, const CisoArgs& args, const std::string& what_stub,
                         const std::vector<u8>& stub, SetupResources* out) {
    if (std::string problem = read_version(args, out); !problem.empty())
        return context.usage(problem);
    if (auto level = args.value("execution-level")) {
        out->execution_level = utf8(*level);
        if (!manifest_is_execution_level(out->execution_level))
            return context.usage(
                "execution-level must be asInvoker, highestAvailable or "
                "requireAdministrator, not " +
                quoted(out->execution_level));
        kv_mp_c pool;
        VendorFacts facts;
        if (vendor_resources_read(stub.data(), u32(stub.size()), pool, &facts) == err::success &&
            facts.execution_level.empty())
            return context.fail(what_stub, facts.has_manifest
                                               ? "its manifest names no execution level to set"
                                               : "carries no manifest to set the execution "
                                                 "level in");
    }
    if (auto path = args.value("icon")) {
        const std::string what = utf8(*path);
        if (err_t e = stub_file_read(*path, &out->icon_file))
            return context.fail(what, "cannot read", e);
        if (icon_file_parse(out->icon_file.data(), u32(out->icon_file.size()), &out->icon) !=
            err::success)
            return context.fail(what, "not an icon file (.ico)");
    }
    return exit_success;
}

std::string setup_resources_text(const VendorFacts& facts) {
    std::string text;
    if (facts.has_version) {
        text += line("file version", version_text(facts.version.file_version));
        text += line("product version", version_text(facts.version.product_version));
        for (const VersionString& string : facts.version.strings)
            text += line(utf8(string.key), utf8(string.value));
    } else {
        text += line("version", "none");
    }
    text += line("execution level", !facts.has_manifest             ? "(no manifest)"
                                    : facts.execution_level.empty() ? "(not set: asInvoker)"
                                                                    : facts.execution_level);
    text += line("icon", facts.icon_count == 0   ? std::string("none")
                         : facts.icon_count == 1 ? std::string("1 image")
                                                 : std::to_string(facts.icon_count) + " images");
    return text;
}

void setup_resources_json(JsonWriter& json, const VendorFacts& facts) {
    // Writes members only: the caller must have opened the enclosing object and must close it
    // afterwards.
    json.key("version");
    if (facts.has_version) {
        json.begin_object();
        json.key("file_version").string(version_text(facts.version.file_version));
        json.key("product_version").string(version_text(facts.version.product_version));
        json.key("strings").begin_object();
        for (const VersionString& string : facts.version.strings)
            json.key(utf8(string.key)).string(utf8(string.value));
        // The first call closes "strings", the second "version".
        json.end_object().end_object();
    } else {
        json.null();
    }
    json.key("execution_level");
    // Null stands for both a missing manifest and one without a level, which the text form keeps
    // apart.
    if (facts.execution_level.empty())
        json.null();
    else
        json.string(facts.execution_level);
    json.key("icon_images").number(facts.icon_count);
}
