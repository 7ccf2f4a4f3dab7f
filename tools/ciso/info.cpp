// ciso info: what a FILE is (a container's layout, geometry, codec, hash and identifiers, or a
// raw image's size) and the volumes its media recognises.
#include <vector>

#include "base/format.h"
#include "base/str.h"
#include "image/ciso_reader.h"
#include "isofs/iso9660_names.h"
#include "isofs/volume_scan.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/listing.h"
#include "tools/ciso/media_tree.h"
#include "tools/ciso/stub_file.h"
#include "tools/pe/launcher_stub.h"

namespace {

constexpr char help[] =
    "Describes FILE: a raw disc image (its size), or a container, plain, in parts, in an\n"
    "executable or in a cabinet host (layout, part count, image size, block size and count,\n"
    "method, hash kind, stored size and ratio, patches, extension records, identifiers), and\n"
    "for a launcher its settings (RUN_EXE, the flags, a translation script); then the volumes\n"
    "of its media (ISO 9660, Joliet, UDF) with their labels and creation times.\n"
    "\n"
    "Options:\n"
    "  -h, --help    show this help\n";

constexpr u32 sector_bytes = 2048;
constexpr u32 first_descriptor_sector = 16;
constexpr u32 descriptor_sectors = 50;  // the descriptor area: sectors 16 to 65
constexpr char volume_prefix[] = "volume";
constexpr char media_directory[] = ".$media";
constexpr char udf_directory[] = "udf";

class ReaderRef {
public:
    ~ReaderRef() {
        if (reader != nullptr) reader->destroy();
    }
    IsoReader* reader = nullptr;
};

std::string field(const char* name, const std::string& value) {
    char label[24];
    format_into(label, sizeof label, "  %-14s", name);
    return label + value + "\n";
}

std::string number(u64 value) {
    char text[24];
    format_into(text, sizeof text, "%I64u", value);
    return text;
}

std::string bytes_and_size(u64 bytes) {
    return bytes < 1024 ? human_size(bytes) : number(bytes) + " bytes (" + human_size(bytes) + ")";
}

const char* method_name(u8 method) {
    switch (method) {
        case ciso_method_stored:
            return "store";
        case ciso_method_deflate:
            return "deflate";
        case ciso_method_lzma:
            return "lzma";
        default:
            return "unknown";
    }
}

const char* hash_name(u8 kind) {
    switch (kind) {
        case ciso_hash_sha256:
            return "sha256";
        case ciso_hash_crc32:
            return "crc32";
        default:
            return "none";
    }
}

std::string layout(Host host, u32 part_count) {
    const char* name = host == Host::cabinet      ? "in a cabinet host"
                       : host == Host::executable ? "in an executable"
                                                  : nullptr;
    if (name == nullptr) return part_count > 1 ? "in parts" : "plain";
    return part_count > 1 ? std::string(name) + ", in parts" : name;
}

std::string container_facts(Host host, const CisoFacts& facts) {
    const CisoGeometry& g = facts.geometry;
    const std::string stored = bytes_and_size(facts.stream_length) + ", " +
                               percent_text(facts.stream_length, g.image_size) + " of the image";
    return field("layout", layout(host, facts.part_count)) +
           field("parts", number(facts.part_count)) +
           field("image size", bytes_and_size(g.image_size)) +
           field("block size", bytes_and_size(g.block_size)) +
           field("blocks", number(g.block_count)) + field("method", method_name(facts.method)) +
           field("hash", hash_name(facts.hash_kind)) + field("stored size", stored) +
           field("patches", number(facts.patch_count)) +
           field("extensions", number(facts.extension_count)) +
           field("media id", hex_text(facts.media_id.bytes, sizeof(CisoId))) +
           field("set id", hex_text(facts.set_id.bytes, sizeof(CisoId)));
}

std::string setting(const char* name, const std::string& value) {
    char label[32];
    format_into(label, sizeof label, "  %-23s", name);
    return label + value + "\n";
}

const char* on_off(bool flag) { return flag ? "on" : "off"; }

// The settings of the launcher carrying the container, as it reads them from its resources.
std::string launcher_settings(const std::u16string& path) {
    std::vector<u8> head;
    kv_mp_c pool;
    LauncherStubSettings settings{};
    err_t error = launcher_head_read(path, &head);
    if (error == err::success)
        error = launcher_stub_read(head.data(), u32(head.size()), pool, &settings);
    std::string text = "launcher settings:\n";
    if (error != err::success) return text + "  unreadable " + error_message(error) + "\n";
    const std::string script = settings.translation_script_size == 0
                                   ? "none"
                                   : "a translation script, " +
                                         bytes_and_size(settings.translation_script_size) +
                                         " packed";
    return text +
           setting("RUN_EXE", str::is_empty(settings.run_exe)
                                  ? std::string("(not set: autorun.exe)")
                                  : utf8(settings.run_exe)) +
           setting("USE_STDERR", on_off(settings.use_stderr)) +
           setting("REQUIRE_ADMINISTRATOR", on_off(settings.require_administrator)) +
           setting("VERIFY_MEDIA", on_off(settings.verify_media)) + setting("usertext", script);
}

std::string descriptor_kind_name(int kind, const u8* sector) {
    using namespace IsoFs;
    if (kind == descriptor_class::udf) return "UDF";
    if (kind == descriptor_class::primary) return "ISO 9660";
    if (iso9660::NameEncoding(u32(kind), sector) == iso9660::name_encoding::ucs2) return "Joliet";
    return kind == descriptor_class::enhanced ? "ISO 9660:1999" : "ISO 9660 supplementary";
}

// The kinds of the volume descriptors, numbered as the media names their volume directories
// ("volume01" for the first descriptor that is not skipped).
std::vector<std::string> descriptor_kinds(IsoReader& reader) {
    std::vector<std::string> kinds;
    u8 sector[sector_bytes];
    for (u32 i = 0; i < descriptor_sectors; ++i) {
        const u64 offset = u64(first_descriptor_sector + i) * sector_bytes;
        if (offset + sector_bytes > reader.size() ||
            reader.read(offset, sector, sector_bytes) != err::success)
            break;
        const int kind = IsoFs::ClassifyDescriptor(sector);
        if (kind == IsoFs::descriptor_class::end) break;
        if (kind == IsoFs::descriptor_class::skipped) continue;
        kinds.push_back(descriptor_kind_name(kind, sector));
    }
    return kinds;
}

std::string volume_kind(const std::string& name, const std::vector<std::string>& kinds) {
    if (name == udf_directory) return "UDF";
    const std::string prefix = volume_prefix;
    u32 index = 0;
    if (name.compare(0, prefix.size(), prefix) == 0)
        for (size_t i = prefix.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
            index = index * 10 + u32(name[i] - '0');
    return index >= 1 && index <= kinds.size() ? kinds[index - 1] : "volume";
}

std::string volume_line(SeVolume& media, const MediaEntry& volume, const std::string& kind) {
    char head[64];
    format_into(head, sizeof head, "  %-10s%-14s", volume.name.c_str(), kind.c_str());
    std::string line = head;
    SeOpenInfo info{};
    const std::string root = media_directory;
    const SePathPart parts[] = {{nullptr, 0, root.data(), u32(root.size())},
                                {nullptr, 0, volume.name.data(), u32(volume.name.size())}};
    char16_t* name = nullptr;
    const u64 handle = media_next_handle();
    if (media.Open(parts, 2, handle, &info, &name) != err::success) return line + "\n";
    media.Free(name);
    u64 created = 0;
    char16_t* label = nullptr;
    if (media.VolumeInfo(info.handle, &created, &label) == err::success) {
        line += "\"" + utf8(label == nullptr ? u"" : label) + "\"";
        if (created != 0) line += "  created " + listing_time(created);
        media.Free(label);
    }
    media.Close(info.handle, se_all_sequences);
    return line + "\n";
}

int run(CisoContext& context, const CisoArgs& args) {
    const std::u16string& path = args.positional[0];
    const std::string what = utf8(path);
    ReaderRef opened;
    if (err_t e = iso_open_image(&opened.reader, path.c_str(), handle_invalid, nullptr, 0))
        return e == err::bad_format ? context.fail(what, "not a disc image or container")
                                    : context.fail(what, "cannot open", e);
    if (err_t e = opened.reader->open(nullptr))
        return context.fail(what, read_failure(path, e, "cannot open"), e);

    std::string text = what + ": ";
    if (auto* container = dynamic_cast<CisoReader*>(opened.reader)) {
        const Host host = host_of(path);
        text += "container\n" + container_facts(host, container->facts());
        if (host == Host::executable) text += launcher_settings(path);
    } else
        text += "raw disc image\n" + field("image size", bytes_and_size(opened.reader->size()));
    const std::vector<std::string> kinds = descriptor_kinds(*opened.reader);
    opened.reader->close_files();

    MediaRef media;
    if (err_t e = media_open(path, &media)) {
        context.print(text);
        return context.fail(what, media_failure(path, e, "cannot read its volumes"), e);
    }
    SeFileAttribs node{};
    std::vector<MediaEntry> entries;
    if (err_t e = media_list(*media.get(), {media_directory}, &node, &entries)) {
        context.print(text);
        return context.fail(what, media_failure(path, e, "cannot read its volumes"), e);
    }
    text += "volumes:\n";
    for (const MediaEntry& entry : entries)
        if (entry.attribs.type == se_type::directory)
            text += volume_line(*media.get(), entry, volume_kind(entry.name, kinds));
    context.print(text);
    return exit_success;
}

}  // namespace

const CisoCommand ciso_info_command{
    "info",
    "describe a container or disc image and its volumes",
    "ciso info FILE",
    help,
    nullptr,
    0,
    1,
    1,
    run,
};
