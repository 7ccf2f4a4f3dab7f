// ciso verify: every block of the image read and checked through the media's Verify; on a
// failure the first failing block of the failing range is named.
#include <algorithm>
#include <iterator>

#include "base/disc_sector.h"
#include "base/format.h"
#include "base/owner.h"
#include "image/ciso_reader.h"
#include "image/media_verify.h"
#include "image/reader_registry.h"
#include "tools/ciso/block_counts.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/json_writer.h"
#include "tools/ciso/media_tree.h"
#include "tools/ciso/progress.h"

namespace {

constexpr CisoOption options[] = {{"quiet", 'q', false}, {"json", 0, false}, stats_option};

constexpr char help[] =
    "Reads every block of FILE's image and checks it against its stored hash (or, without\n"
    "hashes, decodes it). Exit status 0 when every block checks, 1 with the number of the first\n"
    "failing block (from 0; 2048-byte sectors for a raw image) otherwise.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet   no progress bar and no summary (default: a progress bar on standard error\n"
    "                when it is a terminal, and a summary line)\n"
    "  --json        the result as one JSON object on standard output, in place of the summary:\n"
    "                {\"file\", \"image_size\", \"ok\", \"first_bad_block\"} with the failing "
    "block's\n"
    "                {\"index\", \"code\", \"message\"} or null (default: a summary line)\n"
    "  --stats       then, on standard error, the container blocks fetched and decoded\n"
    "  -h, --help    show this help\n";

// Passes the media's progress to the bar and remembers how far the check got, which run needs
// afterwards to look for the failing block.
class VerifyProgress final : public SeVerifyProgress {
public:
    explicit VerifyProgress(ProgressBar& bar) : bar_(bar) {}
    bool progress(u64 done, u64) override {
        position = done;
        bar_.update(done);
        // The interrupt state is the return value, so Verify learns of it at each progress call.
        return interrupted();
    }
    void finished() override { bar_.finish(); }
    u64 position = 0;  // where the last chunk began

private:
    ProgressBar& bar_;
};

struct FailedBlock {
    u64 index;
    err_t error;
};

// The first block of [from, from + media_verify_chunk) that fails on its own: the chunk's own
// error, at the chunk's first block, stands when no single block shows it.
FailedBlock failing_block(const std::u16string& path, u64 from, err_t chunk_error) {
    FailedBlock failed{from / disc_sector_size, chunk_error};
    destroyed_t<IsoReader> reader;
    if (iso_open_image(reader.out(), path.c_str(), handle_invalid, nullptr, 0) != err::success)
        return failed;
    if (reader->open(nullptr) == err::success) {
        const CisoReader* container = ciso_container(reader.get());
        const u64 block =
            container != nullptr ? ciso_facts(*container).geometry.block_size : disc_sector_size;
        const u64 end = std::min(reader->size(), from + media_verify_chunk);
        failed.index = from / block;
        for (u64 at = from / block * block; at < end; at += block) {
            const u32 length = u32(std::min(block, reader->size() - at));
            if (err_t e = reader->read(at, nullptr, length)) {
                failed = {at / block, e};
                break;
            }
        }
    }
    return failed;
}

std::string json_result(const std::string& what, u64 size, const FailedBlock* failed,
                        const std::string& failure) {
    JsonWriter json;
    json.begin_object().key("file").string(what).key("image_size").number(size);
    json.key("ok").boolean(failed == nullptr).key("first_bad_block");
    if (failed == nullptr)
        json.null();
    else
        json.begin_object()
            .key("index")
            .number(failed->index)
            .key("code")
            .number(failed->error)
            .key("message")
            .string(failure)
            .end_object();
    return json.end_object().take() + "\n";
}

int run(CisoContext& context, const CisoArgs& args) {
    const std::u16string& path = args.positional[0];
    const std::string what = utf8(path);
    const bool as_json = args.has("json");
    const CisoBlockCounts before = ciso_block_counts();  // the open's reads count too
    ref_t<IsoFs::Media> media;
    if (err_t e = media_open(path, &media)) {
        if (as_json) {
            JsonWriter json;
            json.begin_object().key("file").string(what);
            context.print(json.end_with_error(e, open_failure(path, e)).take() + "\n");
        }
        return context.fail(what, open_failure(path, e), e);
    }
    u64 size = 0;
    media->MediaSize(&size);
    const bool quiet = args.has("quiet");
    ProgressBar bar(context.console, !quiet, size);
    VerifyProgress progress(bar);
    err_t error;
    {
        InterruptScope interrupts;
        error = media->Verify(&progress);
        progress.finished();
        if (args.has("stats")) print_block_counts(context, before);
        if (error == err::success && interrupted()) error = err::operation_aborted;
    }
    if (error == err::operation_aborted) return context.fail(what, "verification stopped", error);
    if (error != err::success) {
        media->CloseFiles();
        const FailedBlock failed = failing_block(path, progress.position, error);
        char where[48];
        format_into(where, sizeof where, " at block %I64u", failed.index);
        const std::string failure = media_failure(path, failed.error, "cannot read the image");
        if (as_json) context.print(json_result(what, size, &failed, failure));
        return context.fail(what, failure, failed.error, where);
    }
    if (as_json)
        context.print(json_result(what, size, nullptr, {}));
    else if (!quiet)
        context.print(what + ": " + human_size(size) + " verified, every block checks\n");
    return exit_success;
}

}  // namespace

const CisoCommand ciso_verify_command{
    "verify",
    "check every block of a container or disc image",
    "ciso verify [-q] [--json] [--stats] FILE",
    help,
    options,
    u32(std::size(options)),
    1,
    1,
    run,
};
