// ciso unpack: the media's raw image (what ".$media/image.iso" holds) back as a file, the
// inverse of pack. Written as pack writes: under a temporary name beside the output, renamed into
// place once complete, never over the input or one of its parts.
#include <iterator>

#include "base/file_ops.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/console.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/input_image.h"
#include "tools/ciso/pack_outputs.h"

namespace {

constexpr CisoOption options[] = {
    {"output", 'o', true},
    {"force", 'f', false},
    {"quiet", 'q', false},
};

constexpr char help[] =
    "Writes the disc image FILE carries (a container, one in parts, a setup program; what\n"
    "'ciso list --media FILE' shows as image.iso) to IMAGE.iso, byte for byte the image that\n"
    "was packed: the inverse of pack.\n"
    "\n"
    "Options:\n"
    "  -o, --output IMAGE.iso the image to write (required), never FILE or one of its parts;\n"
    "                         written under a temporary name beside it and renamed into place\n"
    "                         once complete\n"
    "  -f, --force            replace IMAGE.iso when it exists (default: refuse)\n"
    "  -q, --quiet            no progress bar and no summary (default: a progress bar on\n"
    "                         standard error when it is a terminal, and a summary line)\n"
    "  -h, --help             show this help\n";

// The whole image from `source` into `out`, front to back.
err_t copy_image(CisoImageSource& source, u64 size, CisoOutputs& outputs) {
    CisoOutput* out = nullptr;
    if (err_t e = outputs.open(ciso_first_file, &out)) return e;
    const err_t error = image_read_whole(source, size, [out](u64 at, const u8* bytes, u32 length) {
        return out->write(at, bytes, length);
    });
    // Closed even after a failed copy. The copy's error wins because it came first, but an error
    // from closing alone still makes the whole result a failure.
    const err_t closed = outputs.close(out);
    return error != err::success ? error : closed;
}

// Whatever can refuse the job is settled before the copy starts: the output's name, the input, a
// clash between the two, and the temporary name. Once copying has begun, each failure leaves
// through one exit that discards what was written.
int run(CisoContext& context, const CisoArgs& args) {
    const auto output = args.value("output");
    // An option given with an empty value counts as not given.
    if (!output || output->empty()) return context.usage("no output given (-o IMAGE.iso)");
    // Read without a check, so the presence of FILE must be settled before run is called.
    const std::u16string& input = args.positional[0];
    const std::string what_output = utf8(*output);
    if (std::string refusal = output_refusal(*output, args.has("force")); !refusal.empty())
        return context.fail(what_output, refusal);

    bool is_directory = false;
    // A path_stat that fails is not reported here; input_image_open then judges the path.
    if (path_stat(input.c_str(), &is_directory) == err::success && is_directory)
        return context.fail(utf8(input), "is a folder, not a container or setup program");
    InputImage image;
    InputFiles inputs;
    // Has to come before the clash test below, which asks `inputs` about the output path: the
    // parts of a container are known only once it is open.
    if (int code = input_image_open(context, input, "", {}, &image, &inputs)) return code;
    if (std::string clash = inputs.problem(*output); !clash.empty())
        return context.fail(what_output, clash);

    std::u16string temporary;
    if (err_t e = pack_fresh_temporary_name(*output, &temporary))
        return context.fail("random source", "cannot read", e);
    PackOutputs outputs(*output, temporary);
    u64 size = 0;
    // The size sets both the bar's full length and the amount copied, so it is fetched before
    // either is set up.
    image.source().size(&size);
    const bool quiet = args.has("quiet");
    ProgressBar bar(context.console, !quiet, size);
    // Reads go through this wrapper around the image's source. Its `failed` is passed to
    // copy_failure with the input's and the output's names.
    WatchedSource source(image.source(), bar);
    err_t error;
    {
        // The scope covers the copy alone and ends before the output is committed or discarded.
        InterruptScope interrupts;
        error = copy_image(source, size, outputs);
        bar.finish();
    }
    // From here on `source` serves only for its `failed` mark, no longer for reading.
    image.close_files();
    // Only a copy that was completed and closed without error reaches commit. A commit that fails
    // takes the same way out as a failed copy, so discard runs for both.
    if (error == err::success) error = outputs.commit();
    if (error != err::success) {
        outputs.discard();
        return copy_failure(context, input, image, source.failed, what_output, error);
    }
    if (!quiet) context.print(what_output + ": " + human_size(size) + " unpacked\n");
    return exit_success;
}

}  // namespace

const CisoCommand ciso_unpack_command{
    "unpack",
    "write the disc image of a container or setup program back to a file",
    "ciso unpack FILE -o IMAGE.iso [options]",
    help,
    options,
    u32(std::size(options)),
    1,
    1,
    run,
};
