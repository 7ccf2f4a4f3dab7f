// ciso list: the media's tree, depth first in the media's name order, one path per line.
#include <iterator>

#include "image/ciso_reader.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/json_writer.h"
#include "tools/ciso/listing.h"
#include "tools/ciso/media_tree.h"

namespace {

// A 0 in the second field marks an option without a short letter.
constexpr CisoOption options[] = {{"long", 'l', false}, {"media", 0, false}, {"json", 0, false}};
constexpr char media_directory[] = ".$media";
// Text is gathered up to 64 KB before it is printed, so a large tree costs neither a print for
// every line nor the memory for the whole listing.
constexpr size_t flush_bytes = 0x10000;

constexpr char help[] =
    "Lists the files and folders of FILE's media from its root, or from PATH within it: paths in\n"
    "UTF-8, one per line, folders with a trailing \"/\". FILE is a disc image, a container (plain\n"
    "or in parts), a launcher carrying one, or a cabinet host.\n"
    "\n"
    "Options:\n"
    "  -l, --long    put the type (d or -), size and write time (UTC) in front of each path\n"
    "                (default: paths only)\n"
    "  --media       list the media directory \".$media\" instead: the whole image as\n"
    "                image.iso and one folder per volume (volume01, ..., udf); PATH is then\n"
    "                taken within it (default: the root tree)\n"
    "  --json        one JSON object instead of lines: {\"file\", \"entries\": [{\"path\",\n"
    "                \"type\" (\"file\" or \"directory\"), \"size\", \"modified\"}]}, and on a\n"
    "                failure \"error\": {\"code\", \"message\"} (default: lines)\n"
    "  -h, --help    show this help\n";

// Carries the listing through the recursion. Lines and JSON both collect in `pending`, so whoever
// drives the walk has to call flush at the end for the rest that stayed below flush_bytes.
struct Lister {
    CisoContext& context;
    SeVolume& media;
    bool long_form;
    JsonWriter* json;  // null for lines
    std::string pending;

    void emit(const std::string& path, const SeFileAttribs& attribs) {
        if (json == nullptr) {
            pending += listing_line(path, attribs, long_form);
        } else {
            const bool directory = attribs.type == se_type::directory;
            json->begin_object().key("path").string(path);
            json->key("type").string(directory ? "directory" : "file");
            // A directory is given the size 0 whatever its attributes hold.
            json->key("size").number(directory ? 0 : attribs.size);
            json->key("modified").time(attribs.write_time).end_object();
            // Moves just the new piece over. For the first entry that includes the opening of the
            // object, with "file" and the start of "entries"; the commas stay right because the
            // writer keeps its state.
            pending += json->take();
        }
        // Tested after a whole entry was added, so an entry is not split between two prints, and
        // `pending` can run over the limit by one entry.
        if (pending.size() >= flush_bytes) flush();
    }
    void flush() {
        context.print(pending);
        pending.clear();
    }

    // `parts` names the directory, `shown` is its path as printed ("" for the root).
    err_t walk(std::vector<std::string>& parts, const std::string& shown) {
        // The directory is read completely before its first child is entered, and an entry is
        // emitted before its own children. An error ends the walk on all levels, with the entries
        // up to then already emitted.
        SeFileAttribs node{};
        std::vector<MediaEntry> entries;
        if (err_t e = media_list(media, parts, &node, &entries)) return e;
        for (const MediaEntry& entry : entries) {
            // Without the test for the root, its entries would print as "/a" instead of "a".
            const std::string path = shown.empty() ? entry.name : shown + "/" + entry.name;
            emit(path, entry.attribs);
            if (entry.attribs.type != se_type::directory) continue;
            parts.push_back(entry.name);
            const err_t e = walk(parts, path);
            // Taken off before the error is looked at, so `parts` is back to this directory on
            // either outcome.
            parts.pop_back();
            if (e != err::success) return e;
        }
        return err::success;
    }
};

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "/") + part;
    return text;
}

// The failure line on standard error; with JSON the object is closed with the same failure, so
// that what was listed stays readable and a script sees why it ends.
int listing_failed(CisoContext& context, JsonWriter* json, const std::string& what,
                   const std::string& failure, err_t error, const char* after = "") {
    // `after` goes into both outputs, so standard error and the JSON message carry the same words.
    // The code that fail returns becomes the command's exit code.
    const int code = context.fail(what, failure, error, after);
    if (json != nullptr) context.print(json->end_with_error(error, failure + after).take() + "\n");
    return code;
}

int run(CisoContext& context, const CisoArgs& args) {
    const std::u16string& file = args.positional[0];
    const std::string what = utf8(file);
    const std::string subtree = args.positional.size() > 1 ? utf8(args.positional[1]) : "";
    std::vector<std::string> parts = media_path_parts(subtree);
    // In front of PATH, so that PATH is taken within the media directory; without a PATH the media
    // directory itself is listed.
    if (args.has("media")) parts.insert(parts.begin(), media_directory);

    JsonWriter json;
    JsonWriter* const as_json = args.has("json") ? &json : nullptr;
    // Begun before anything can fail, because end_with_error needs an open outer object to put the
    // error in.
    if (as_json) json.begin_object().key("file").string(what).key("entries").begin_array();
    ref_t<IsoFs::Media> media;
    const CisoReader* container = nullptr;
    if (err_t e = media_open(file, &media, &container))
        return listing_failed(context, as_json, what, open_failure(file, e), e);
    Lister lister{context, *media.get(), args.has("long"), as_json, {}};
    SeFileAttribs node{};
    std::vector<MediaEntry> ignored;
    // This call is for the node: whether PATH names something, and whether it is a directory. Its
    // entries are dropped, and walk reads them again.
    if (err_t e = media_list(*media.get(), parts, &node, &ignored))
        return listing_failed(context, as_json, subtree.empty() ? what : what + ": " + subtree,
                              media_failure(file, e, "cannot list"), e);
    const std::string shown = joined(parts);
    // The root has no path to print and gets no line. Otherwise the starting node comes first,
    // with its path cleaned up: "/a//b/" is shown as "a/b". When it is a file, that is the whole
    // listing.
    if (!shown.empty()) lister.emit(shown, node);
    err_t error = err::success;
    if (node.type == se_type::directory) error = lister.walk(parts, shown);
    // Has to come before the failure checks: the entries gathered so far must precede the JSON
    // ending that listing_failed prints.
    lister.flush();
    if (error != err::success)
        return listing_failed(context, as_json, what, media_failure(file, error, "cannot list"),
                              error);
    // A container with blocks in parts it did not find is incomplete whatever the listing
    // reached: it fails once it has shown what it found.
    if (container != nullptr)
        if (const std::string missing = missing_part(file, *container); !missing.empty())
            return listing_failed(context, as_json, what, missing, err::end_of_data,
                                  "; the listing may be incomplete");
    if (as_json) context.print(json.end_array().end_object().take() + "\n");
    return exit_success;
}

}  // namespace

// The 1 and 2 correspond to FILE and the optional PATH; run reads the first positional argument
// without testing that it is there.
const CisoCommand ciso_list_command{
    "list",
    "list the files of a container's or disc image's media",
    "ciso list [-l] [--media] [--json] FILE [PATH]",
    help,
    options,
    u32(std::size(options)),
    1,
    2,
    run,
};
