// ciso pack: a disc image, a container (read through its reader) or, on the host build, a
// folder, packed into a new container.
#include "tools/ciso/pack.h"

#include <algorithm>
#include <iterator>

#include "base/file_ops.h"
#include "base/format.h"
#include "image/ciso_writer.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/input_image.h"
#include "tools/ciso/install_report.h"
#include "tools/ciso/joined.h"
#include "tools/ciso/pack_outputs.h"
#include "tools/ciso/progress.h"
#include "tools/pe/pe_checksum.h"

namespace {

struct Named {
    const char* name;
    u8 value;
};
// The words are repeated in the messages of pack_read_options; a new method or hash has to be
// added there as well.
constexpr Named methods[] = {
    {"lzma", ciso_method_lzma}, {"deflate", ciso_method_deflate}, {"store", ciso_method_stored}};
constexpr Named hashes[] = {
    {"sha256", ciso_hash_sha256}, {"crc32", ciso_hash_crc32}, {"none", ciso_hash_none}};

constexpr u32 max_threads = 1024;
// A split into more parts than this is most likely a mistaken --split.
constexpr u32 many_parts = 1000;
constexpr char default_label[] = "CDROM";

constexpr char help_head[] =
    "Packs INPUT into the container OUT.ciso. INPUT is a disc image (ISO 9660, Joliet, UDF), an\n"
    "existing container (it is repacked), or a folder, which becomes an ISO 9660 image whose\n"
    "ISO 9660:1999 tree keeps every name and time as it is (Linux build only).\n"
    "\n"
    "Paths of the image that the launcher could not install (names Windows cannot create,\n"
    "names of one folder that differ only in case, more than 49 levels deep) are named on\n"
    "standard error; the container is written all the same.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT       the container to write (required), never the input or one of\n"
    "                         its parts; written under a temporary name beside it and renamed\n"
    "                         into place once complete\n"
    "  -f, --force            replace OUT when it exists (default: refuse)\n";
// Joined at compile time into one array that lives as long as the program, so the command table
// below can keep a plain pointer to it.
constexpr auto help = joined_text(help_head, pack_options_help);

// The match is exact, case included: "LZMA" finds nothing, and the caller turns the empty result
// into a message.
template <size_t n>
std::optional<u8> named(const Named (&table)[n], const std::u16string& text) {
    for (const Named& entry : table)
        if (utf16(entry.name) == text) return entry.value;
    return {};
}

// The folder's own name, for its volume label.
std::string folder_label(const std::u16string& path) {
    // "/data/disc/" loses its trailing slash and then everything up to the last separator, leaving
    // "disc". "/" leaves nothing, and "." and ".." are no real names, so these get the default
    // label.
    std::u16string name = path;
    while (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) name.pop_back();
    const size_t separator = name.find_last_of(u"/\\");
    if (separator != name.npos) name.erase(0, separator + 1);
    return name.empty() || name == u"." || name == u".." ? default_label : utf8(name);
}

// The minimum depends on the image: the last part holds the index of all its blocks.
std::string split_minimum_problem(u64 minimum, const std::u16string& given) {
    // The exact number of bytes comes first, since the rounded size in parentheses might not be
    // precise enough to type back as a --split.
    char bytes[32];
    format_into(bytes, sizeof bytes, "%I64u", minimum);
    std::string size = std::string(bytes) + " bytes";
    if (minimum >= 1024) size += " (" + human_size(minimum) + ")";
    return "split size must be at least " + size +
           " for this image, whose last part holds its index, not '" + utf8(given) + "'";
}

std::string summary(const std::u16string& output, const CisoWriteResult& result) {
    return utf8(output) + ": " + human_size(result.image_size) + " packed into " +
           human_size(result.stream_length) + " (" +
           percent_text(result.stream_length, result.image_size) + "), " +
           count_text(result.block_count, "block", "blocks") + ", " +
           count_text(result.part_count, "part", "parts") + "\n";
}

// Options are checked in full before any file is opened, and a problem with them is a usage error.
int run(CisoContext& context, const CisoArgs& args) {
    PackPlan plan;
    if (std::string problem = pack_read_options(args, "OUT.ciso", &plan); !problem.empty())
        return context.usage(problem);
    return pack_write(context, args, plan);
}

}  // namespace

// Returns the first problem as text, or an empty string. After a problem the plan is only partly
// filled and must not be used. Options that are not given leave the plan's value as it was.
// `output_name` serves the message alone, so that another command can name its own output.
std::string pack_read_options(const CisoArgs& args, const char* output_name, PackPlan* plan) {
    const auto output = args.value("output");
    if (!output || output->empty()) return std::string("no output given (-o ") + output_name + ")";
    plan->output = *output;
    plan->quiet = args.has("quiet");
    plan->force = args.has("force");
    CisoWriteOptions* out = &plan->write_options;
    if (auto text = args.value("method")) {
        const auto method = named(methods, *text);
        if (!method) return "unknown method '" + utf8(*text) + "' (lzma, deflate or store)";
        out->method = *method;
    }
    if (auto text = args.value("hash")) {
        const auto hash = named(hashes, *text);
        if (!hash) return "unknown hash '" + utf8(*text) + "' (sha256, crc32 or none)";
        out->hash_kind = *hash;
    }
    if (auto text = args.value("level")) {
        // The second argument lists the unit letters allowed; with none, only a plain number
        // passes.
        const auto level = ciso_parse_size(*text, "");
        if (!level || *level > ciso_max_level)
            return "level must be 0 to 9, not '" + utf8(*text) + "'";
        out->level = u32(*level);
    }
    if (auto text = args.value("block-size")) {
        // With the grain of 32 that the message names, 2048 passes and 2050 does not. The message
        // spells out the limits, so it has to follow the constants.
        const auto size = ciso_parse_size(*text, "KM");
        if (!size || *size < ciso_min_block_size || *size > ciso_max_block_size ||
            *size % ciso_grain != 0)
            return "block size must be a multiple of 32 from 2K to 4M, not '" + utf8(*text) + "'";
        out->block_size = u32(*size);
    }
    if (auto text = args.value("split")) {
        // A tiny size is raised to one grain instead of becoming 0, so the split stays requested
        // and reaches the minimum check in pack_write.
        const auto size = ciso_parse_size(*text, "KMG");
        if (!size) return "split size must be a size such as 700M, not '" + utf8(*text) + "'";
        // Checked against its minimum once the image's size is known; 0 would mean one part.
        out->part_size = std::max<u64>(ciso_round_down(*size), ciso_grain);
        // Kept as typed, because the later message should quote what the user gave and not the
        // rounded size.
        plan->split_text = *text;
    }
    if (auto text = args.value("threads")) {
        const auto threads = ciso_parse_size(*text, "");
        if (!threads || *threads > max_threads)
            return "threads must be 0 to 1024, not '" + utf8(*text) + "'";
        out->threads = u32(*threads);
    }
    return reproducible_read(args, &plan->reproducible);
}

// Expects a plan that pack_read_options filled without a problem. The order is: refusals that need
// no reading, the input and its checks, the identifiers, the container under a temporary name, the
// checks that need the finished file, and last the commit to the final names. A failure after the
// writing discards what was written.
int pack_write(CisoContext& context, const CisoArgs& args, const PackPlan& plan) {
    const std::u16string* output = &plan.output;
    // A copy, since the plan is const and the identifiers are filled in below.
    CisoWriteOptions write_options = plan.write_options;
    const bool quiet = plan.quiet;
    const std::u16string& input = args.positional[0];
    const std::string what_output = utf8(*output);

    if (std::string refusal = output_refusal(*output, plan.force); !refusal.empty())
        return context.fail(what_output, refusal);

    const std::string label =
        args.value("label") ? utf8(*args.value("label")) : folder_label(input);
    InputImage image;
    InputFiles inputs;
    if (int code = input_image_open(context, input, label, plan.reproducible, &image, &inputs))
        return code;
    // The stub is read as well, so it joins the files that the output must not replace.
    if (!plan.stub.empty()) inputs.add(plan.stub, "the stub");
    // Done before anything is written; the other files of a split output are checked after the
    // writing, further down.
    if (std::string clash = inputs.problem(*output); !clash.empty())
        return context.fail(what_output, clash);
    // A folder's image is made while it is packed: it is checked in the container written.
    if (!image.is_folder() &&
        !install_report(context, input, utf8(input), plan.must_install, plan.run_exe))
        return exit_failure;

    // Reproducible identifiers come from a first reading of the whole image.
    const bool derive_ids = plan.reproducible.on;
    // One draw of random bytes serves both identifiers: the first half goes to media_id, the
    // second to set_id. If the draw fails, the command stops instead of writing a container
    // without them.
    if (!derive_ids) {
        u8 random[2 * sizeof(CisoId)];
        if (err_t e = random_fill(random, sizeof random))
            return context.fail("random source", "cannot read", e);
        std::copy(random, random + sizeof(CisoId), write_options.media_id.bytes);
        std::copy(random + sizeof(CisoId), random + sizeof random, write_options.set_id.bytes);
    }
    std::u16string temporary;
    if (err_t e = pack_fresh_temporary_name(*output, &temporary))
        return context.fail("random source", "cannot read", e);
    PackOutputs outputs(*output, temporary);

    u64 total = 0;
    image.source().size(&total);
    if (write_options.part_size != 0) {
        // The minimum depends on the image's total size, which is why this usage error comes so
        // late.
        const u64 minimum = ciso_min_part_size(write_options, total);
        if (minimum != 0 && write_options.part_size < minimum)
            return context.usage(split_minimum_problem(minimum, plan.split_text));
    }
    // Deriving the identifiers reads the image once more, so the bar covers twice the total. For
    // an image of 700 MB it runs to 1400: the first reading fills 0 to 700, and the packing starts
    // at the offset 700.
    ProgressBar bar(context.console, !quiet, derive_ids ? 2 * total : total);
    WatchedSource first_reading(image.source(), bar);
    WatchedSource source(image.source(), bar, derive_ids ? total : 0);
    CisoWriteResult result{};
    err_t error = err::success;
    {
        // The scope ends with this block, so it covers the long reading and writing but not the
        // checks and the commit below.
        InterruptScope interrupts;
        // Must come before ciso_write, which takes the identifiers from write_options.
        if (derive_ids) error = reproducible_ids(first_reading, &write_options);
        if (error == err::success) error = ciso_write(write_options, source, outputs, &result);
        // Runs after a failure too, so the bar is finished before any message is printed.
        bar.finish();
    }
    // The container is read back under its temporary name, while the messages name the input
    // folder that the user knows. With warnings only, install_report returns true and the packing
    // goes on.
    if (error == err::success && image.is_folder() &&
        !install_report(context, temporary, utf8(input), plan.must_install, plan.run_exe)) {
        outputs.discard();
        return exit_failure;
    }
    // An offset of 0 means that there is no checksum to write. The PE checksum is computed over
    // the whole file, so it has to wait until the container is complete, and it goes into the
    // temporary file so that the final name appears with it in place.
    if (error == err::success && plan.pe_checksum_at != 0)
        error = pe_file_write_checksum(temporary.c_str(), plan.pe_checksum_at);
    image.close_files();
    // A sibling of the output may be a part of the input.
    for (const std::u16string& target : outputs.targets()) {
        if (error != err::success) break;
        // A clash is found before the commit, while the input file of that name is still
        // untouched.
        if (std::string clash = inputs.problem(target); !clash.empty()) {
            outputs.discard();
            return context.fail(utf8(target), clash);
        }
    }
    if (error == err::success) error = outputs.commit();
    if (error != err::success) {
        outputs.discard();
        // The failed flags of the two readings tell copy_failure whether reading the image went
        // wrong, so that the message can name the right side.
        return copy_failure(context, input, image, source.failed || first_reading.failed,
                            what_output, error);
    }
    // A warning and not a failure, as the files are already in place: 1000 parts pass silently,
    // 1001 are mentioned.
    if (result.part_count > many_parts)
        context.warn(what_output, count_text(result.part_count, "part", "parts") + ", more than " +
                                      std::to_string(many_parts) +
                                      " files to ship together (a larger --split makes fewer)");
    if (!quiet) context.print(summary(*output, result));
    return exit_success;
}

// The two 1s correspond to the single INPUT, which pack_write takes from positional[0]; the output
// comes from -o.
const CisoCommand ciso_pack_command{
    "pack",
    "pack a disc image, container or folder into a container",
    "ciso pack INPUT -o OUT.ciso [options]",
    help.data(),
    pack_options,
    u32(std::size(pack_options)),
    1,
    1,
    run,
};
