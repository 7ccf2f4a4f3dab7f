// ciso info: what a FILE is (a container's layout, geometry, codec, hash and identifiers, or a
// raw image's size) and the volumes its media recognises.
#include <iterator>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/owner.h"
#include "base/str.h"
#include "image/ciso_reader.h"
#include "image/reader_registry.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/json_writer.h"
#include "tools/ciso/listing.h"
#include "tools/ciso/media_tree.h"
#include "tools/ciso/setup_resources.h"
#include "tools/ciso/stub_file.h"
#include "tools/pe/launcher_stub.h"

namespace {

// Printed as it stands for the command's help, so a fact added to info_text or info_json also
// needs its mention here.
constexpr char help[] =
    "Describes FILE: a raw disc image (its size), or a container, plain, in parts, in an\n"
    "executable or in a cabinet host (layout, part count, image size, block size and count,\n"
    "method, hash kind, stored size and ratio, patches, extension records, identifiers), and\n"
    "for a launcher its settings (RUN_EXE, the flags, a translation script), its version\n"
    "texts, execution level and icon; then the volumes of its media (ISO 9660, Joliet, UDF)\n"
    "with their labels and creation times.\n"
    "\n"
    "Options:\n"
    "  --json        the same facts as one JSON object (described in the manual)\n"
    "  -h, --help    show this help\n";

// The name is spelled without dashes, which is how run asks for it with args.has("json").
constexpr CisoOption options[] = {{"json", 0, false}};

// Forms one line of the text output, with the value starting in column 17: two spaces, then the
// name padded to 14. A name longer than 14 characters would push its value out of line.
std::string field(const char* name, const std::string& value) {
    char label[24];
    format_into(label, sizeof label, "  %-14s", name);
    return label + value + "\n";
}

std::string number(u64 value) {
    // The largest u64 has 20 digits, so 24 characters hold any value and its terminator.
    char text[24];
    format_into(text, sizeof text, "%I64u", value);
    return text;
}

std::string bytes_and_size(u64 bytes) {
    // Below 1024 the short form stands alone, since an exact count beside it would add nothing.
    // From 1024 up the exact count comes first, so 2048 starts with "2048 bytes (" and the rounded
    // form follows.
    return bytes < 1024 ? human_size(bytes) : number(bytes) + " bytes (" + human_size(bytes) + ")";
}

// Shared by the text and the JSON output, so changing a word here changes what scripts read from
// --json. A method without a case gives "unknown" rather than an error.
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

// Combines two independent facts, the host and the part count. An executable with 3 parts gives
// "in an executable, in parts"; without either host, 3 parts give "in parts" and 1 part gives
// "plain".
std::string layout(Host host, u32 part_count) {
    const char* name = host == Host::cabinet      ? "in a cabinet host"
                       : host == Host::executable ? "in an executable"
                                                  : nullptr;
    if (name == nullptr) return part_count > 1 ? "in parts" : "plain";
    return part_count > 1 ? std::string(name) + ", in parts" : name;
}

std::string container_facts(Host host, const CisoFacts& facts) {
    const CisoGeometry& g = facts.geometry;
    // The percentage sets the stored stream against the full image size, so a smaller figure means
    // better compression.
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
    // Two spaces and 23 padded characters take 25 of the 32. The longest name passed,
    // REQUIRE_ADMINISTRATOR, has 21, which leaves two spaces before its value.
    char label[32];
    format_into(label, sizeof label, "  %-23s", name);
    return label + value + "\n";
}

const char* on_off(bool flag) { return flag ? "on" : "off"; }

// The settings and vendor facts mean something only while error is success, so both output
// functions test it first. The texts live in the pool, so nothing taken from settings may outlive
// this object.
struct LauncherFacts {
    err_t error = err::success;  // why the settings could not be read
    kv_mp_c pool;                // holds the texts of `settings`
    LauncherStubSettings settings{};
    VendorFacts vendor;  // its version texts, execution level and icon
};

// The settings of the launcher carrying the container, as it reads them from its resources.
void read_launcher_settings(const std::u16string& path, LauncherFacts* out) {
    std::vector<u8> head;
    out->error = launcher_head_read(path, &head);
    // Each step runs only if the one before it succeeded. The error therefore keeps the first
    // failure, and a failure in the vendor resources marks the settings as unreadable too.
    if (out->error == err::success)
        out->error = launcher_stub_read(head.data(), u32(head.size()), out->pool, &out->settings);
    if (out->error == err::success)
        out->error = vendor_resources_read(head.data(), u32(head.size()), out->pool, &out->vendor);
}

std::string launcher_settings_text(const LauncherFacts& facts) {
    std::string text = "launcher settings:\n";
    if (facts.error != err::success)
        return text + "  unreadable " + error_message(facts.error) + "\n";
    const LauncherStubSettings& settings = facts.settings;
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
           setting("VERIFY_MEDIA", on_off(settings.verify_media)) +
           setting("WAIT_ALL", on_off(settings.wait_all)) + setting("usertext", script) +
           setup_resources_text(facts.vendor);
}

// By SeVolumeKind.
constexpr const char* kind_names[] = {"ISO 9660", "Joliet", "ISO 9660:1999",
                                      "ISO 9660 supplementary", "UDF"};
static_assert(std::size(kind_names) == u32(SeVolumeKind::udf) + 1);

struct VolumeFacts {
    std::string directory;  // as the media names it: "volume01", "session02volume01", "udf"
    std::string kind;
    bool described = false;  // whether the label could be read
    std::string label;
    u64 created = 0;
};

// Every volume the media recognised, in the order of their directories.
std::vector<VolumeFacts> volumes_of(IsoFs::Media& media) {
    std::vector<VolumeFacts> all;
    SeVolumeFacts facts{};
    for (u32 i = 0; media.DescribeVolume(i, &facts) == err::success; ++i) {
        all.push_back({facts.directory, kind_names[u32(facts.kind)], facts.label != nullptr,
                       facts.label != nullptr ? utf8(facts.label) : std::string(),
                       facts.create_time});
        media.Free(facts.label);
    }
    return all;
}

std::string volume_line(const VolumeFacts& volume) {
    char head[64];
    // Pads the directory to 10 columns and the kind to 14, so that "volume02" and "Joliet" put the
    // opening quote of the label in column 27.
    format_into(head, sizeof head, "  %-10s%-14s", volume.directory.c_str(), volume.kind.c_str());
    std::string line = head;
    if (volume.described) {
        line += "\"" + volume.label + "\"";
        // A creation time of 0 means none is known, and the line then ends after the label.
        if (volume.created != 0) line += "  created " + listing_time(volume.created);
    }
    return line + "\n";
}

// Everything info shows, read before anything is written, for the text and the JSON alike.
struct InfoFacts {
    std::string what;
    std::optional<CisoFacts> container;  // none for a raw image
    // Set only for a container; a raw image leaves it at none.
    Host host = Host::none;
    u64 image_size = 0;
    // Present only for a container in an executable. It is present even when the settings could
    // not be read, with the reason in its error.
    std::optional<LauncherFacts> launcher;
    std::vector<VolumeFacts> volumes;
    err_t volumes_error = err::success;
    // Worded once in run, then used both for the error in the JSON and for the command's own
    // failure line.
    std::string volumes_failure;
};

std::string info_text(const InfoFacts& facts) {
    std::string text = facts.what + ": ";
    if (facts.container) {
        text += "container\n" + container_facts(facts.host, *facts.container);
        if (facts.launcher) text += launcher_settings_text(*facts.launcher);
    } else
        text += "raw disc image\n" + field("image size", bytes_and_size(facts.image_size));
    // Without a volume list the heading is left out as well, so the text does not look like an
    // image with no volumes; run reports the failure after printing.
    if (facts.volumes_error != err::success) return text;
    text += "volumes:\n";
    for (const VolumeFacts& volume : facts.volumes) text += volume_line(volume);
    return text;
}

void container_json(JsonWriter& json, Host host, const CisoFacts& facts) {
    const CisoGeometry& g = facts.geometry;
    const char* host_name = host == Host::executable ? "executable"
                            : host == Host::cabinet  ? "cabinet"
                                                     : "none";
    json.key("container").begin_object();
    json.key("layout").string(layout(host, facts.part_count)).key("host").string(host_name);
    json.key("parts").number(facts.part_count).key("image_size").number(g.image_size);
    json.key("block_size").number(g.block_size).key("blocks").number(g.block_count);
    json.key("method")
        .string(method_name(facts.method))
        .key("hash")
        .string(hash_name(facts.hash_kind));
    json.key("stored_size").number(facts.stream_length).key("patches").number(facts.patch_count);
    json.key("extensions").number(facts.extension_count);
    json.key("media_id").string(hex_text(facts.media_id.bytes, sizeof(CisoId)));
    json.key("set_id").string(hex_text(facts.set_id.bytes, sizeof(CisoId)));
    json.end_object();
}

void launcher_json(JsonWriter& json, const LauncherFacts& facts) {
    json.key("launcher").begin_object();
    // The error object replaces all the settings. Both it and the launcher object are closed
    // before returning, since the caller goes on writing keys into the outer object.
    if (facts.error != err::success) {
        json.key("error").begin_object().key("code").number(facts.error);
        json.key("message").string("unreadable " + error_message(facts.error)).end_object();
        json.end_object();
        return;
    }
    const LauncherStubSettings& settings = facts.settings;
    json.key("run_exe");
    // An unset program is null here, where the text output shows a remark in parentheses; a script
    // can tell it from a real file name.
    if (str::is_empty(settings.run_exe))
        json.null();
    else
        json.string(utf8(settings.run_exe));
    json.key("use_stderr").boolean(settings.use_stderr);
    json.key("require_administrator").boolean(settings.require_administrator);
    json.key("verify_media").boolean(settings.verify_media);
    json.key("wait_all").boolean(settings.wait_all);
    json.key("usertext_packed_size").number(settings.translation_script_size);
    setup_resources_json(json, facts.vendor);
    json.end_object();
}

std::string info_json(const InfoFacts& facts) {
    JsonWriter json;
    json.begin_object().key("file").string(facts.what);
    json.key("kind").string(facts.container ? "container" : "raw");
    // Given at the top level for both kinds, so a reader of the JSON need not look into the
    // container object for it.
    json.key("image_size").number(facts.image_size);
    if (facts.container) container_json(json, facts.host, *facts.container);
    if (facts.launcher) launcher_json(json, *facts.launcher);
    // Takes the place of the volumes array and of the closing calls below, so the facts gathered
    // before the failure still come out.
    if (facts.volumes_error != err::success)
        return json.end_with_error(facts.volumes_error, facts.volumes_failure).take() + "\n";
    json.key("volumes").begin_array();
    for (const VolumeFacts& volume : facts.volumes) {
        json.begin_object().key("directory").string(volume.directory);
        json.key("kind").string(volume.kind).key("label");
        if (volume.described)
            json.string(volume.label);
        else
            json.null();
        // The time is passed on unchanged, including the 0 of a volume that could not be
        // described.
        json.key("created").time(volume.created).end_object();
    }
    return json.end_array().end_object().take() + "\n";
}

int run(CisoContext& context, const CisoArgs& args) {
    const std::u16string& path = args.positional[0];
    InfoFacts facts;
    facts.what = utf8(path);
    const std::string& what = facts.what;
    destroyed_t<IsoReader> reader;
    if (err_t e = iso_open_image(reader.out(), path.c_str(), handle_invalid, nullptr, 0))
        return e == err::bad_format ? context.fail(what, "not a disc image or container")
                                    : context.fail(what, "cannot open", e);
    if (err_t e = reader->open(nullptr))
        return context.fail(what, read_failure(path, e, "cannot open"), e);

    facts.image_size = reader->size();
    if (const CisoReader* container = ciso_container(reader.get())) {
        facts.container = ciso_facts(*container);
        facts.host = host_of(path);
        if (facts.host == Host::executable) read_launcher_settings(path, &facts.launcher.emplace());
    }
    reader->close_files();

    ref_t<IsoFs::Media> media;
    facts.volumes_error = media_open(path, &media);
    if (facts.volumes_error == err::success) {
        facts.volumes = volumes_of(*media.get());
    } else {
        facts.volumes_failure = media_failure(path, facts.volumes_error, "cannot read its volumes");
    }
    context.print(args.has("json") ? info_json(facts) : info_text(facts));
    if (facts.volumes_error != err::success)
        return context.fail(what, facts.volumes_failure, facts.volumes_error);
    return exit_success;
}

}  // namespace

const CisoCommand ciso_info_command{
    "info",
    "describe a container or disc image and its volumes",
    "ciso info [--json] FILE",
    help,
    options,
    u32(std::size(options)),
    1,
    1,
    run,
};
