// ciso pack: a disc image, a container (read through its reader) or, on the host build, a
// folder, packed into a new container.
#include "tools/ciso/pack.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/file_ops.h"
#include "base/format.h"
#include "image/ciso_writer.h"
#include "image/reader_registry.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/folder_image.h"
#include "tools/ciso/joined.h"
#include "tools/ciso/pack_outputs.h"
#include "tools/ciso/progress.h"

namespace {

struct Named {
    const char* name;
    u8 value;
};
constexpr Named methods[] = {
    {"lzma", ciso_method_lzma}, {"deflate", ciso_method_deflate}, {"store", ciso_method_stored}};
constexpr Named hashes[] = {
    {"sha256", ciso_hash_sha256}, {"crc32", ciso_hash_crc32}, {"none", ciso_hash_none}};

constexpr u32 max_threads = 1024;
constexpr u32 temporary_tag_bytes = 4;
constexpr char default_label[] = "CDROM";

constexpr char help_head[] =
    "Packs INPUT into the container OUT.ciso. INPUT is a disc image (ISO 9660, Joliet, UDF), an\n"
    "existing container (it is repacked), or a folder, which becomes an ISO 9660 image with "
    "Joliet\n"
    "and Rock Ridge names (Linux build only).\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT       the container to write (required); written under a temporary\n"
    "                         name beside it and renamed into place once complete\n"
    "  -f, --force            replace OUT when it exists (default: refuse)\n";
constexpr auto help = joined_text(help_head, pack_options_help);

// The image being packed, with the progress bar and Ctrl+C on every read. It remembers whether
// a failure was its own, so the error names the input rather than the output.
class PackSource final : public CisoImageSource {
public:
    PackSource(CisoImageSource& inner, ProgressBar& bar) : inner_(inner), bar_(bar) {}
    err_t size(u64* out) override { return note(inner_.size(out)); }
    err_t read(u64 offset, void* destination, u32 length) override {
        if (interrupted()) return note(err::operation_aborted);
        bar_.update(offset);
        return note(inner_.read(offset, destination, length));
    }
    bool failed = false;

private:
    err_t note(err_t error) {
        failed = failed || error != err::success;
        return error;
    }
    CisoImageSource& inner_;
    ProgressBar& bar_;
};

// A disc image or container through its reader.
class ReaderSource final : public CisoImageSource {
public:
    explicit ReaderSource(IsoReader& reader) : reader_(reader) {}
    err_t size(u64* out) override {
        *out = reader_.size();
        return err::success;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        return reader_.read(offset, destination, length);
    }

private:
    IsoReader& reader_;
};

class InputImage {
public:
    ~InputImage() {
        if (reader_ != nullptr) reader_->destroy();
        if (folder_ != nullptr) folder_->destroy();
    }
    err_t open(const std::u16string& path, const std::string& label, std::string* problem) {
        bool is_directory = false;
        if (err_t e = path_stat(path.c_str(), &is_directory)) return e;
        if (is_directory) {
            if (err_t e = folder_image_open(path, label, &folder_, problem)) return e;
            source_ = folder_;
            return err::success;
        }
        if (err_t e = iso_open_image(&reader_, path.c_str(), handle_invalid, nullptr, 0)) {
            if (e == err::bad_format) *problem = "not a disc image or container";
            return e;
        }
        if (err_t e = reader_->open(nullptr)) return e;
        reader_source_.emplace(*reader_);
        source_ = &*reader_source_;
        return err::success;
    }
    CisoImageSource& source() { return *source_; }
    std::string read_problem() { return folder_ != nullptr ? folder_->read_problem() : ""; }
    // Before the outputs are renamed into place: Windows renames nothing over an open file, and
    // the target may be the input itself.
    void close_files() {
        if (reader_ != nullptr) reader_->close_files();
    }

private:
    IsoReader* reader_ = nullptr;
    FolderImage* folder_ = nullptr;
    std::optional<ReaderSource> reader_source_;
    CisoImageSource* source_ = nullptr;
};

template <size_t n>
std::optional<u8> named(const Named (&table)[n], const std::u16string& text) {
    for (const Named& entry : table)
        if (utf16(entry.name) == text) return entry.value;
    return {};
}

// The folder's own name, for its volume label.
std::string folder_label(const std::u16string& path) {
    std::u16string name = path;
    while (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) name.pop_back();
    const size_t separator = name.find_last_of(u"/\\");
    if (separator != name.npos) name.erase(0, separator + 1);
    return name.empty() || name == u"." || name == u".." ? default_label : utf8(name);
}

std::string summary(const std::u16string& output, const CisoWriteResult& result) {
    return utf8(output) + ": " + human_size(result.image_size) + " packed into " +
           human_size(result.stream_length) + " (" +
           percent_text(result.stream_length, result.image_size) + "), " +
           count_text(result.block_count, "block", "blocks") + ", " +
           count_text(result.part_count, "part", "parts") + "\n";
}

int run(CisoContext& context, const CisoArgs& args) {
    PackPlan plan;
    if (std::string problem = pack_read_options(args, "OUT.ciso", &plan); !problem.empty())
        return context.usage(problem);
    return pack_write(context, args, plan);
}

}  // namespace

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
        const auto level = ciso_parse_size(*text, "");
        if (!level || *level > ciso_max_level)
            return "level must be 0 to 9, not '" + utf8(*text) + "'";
        out->level = u32(*level);
    }
    if (auto text = args.value("block-size")) {
        const auto size = ciso_parse_size(*text, "KM");
        if (!size || *size < ciso_min_block_size || *size > ciso_max_block_size ||
            *size % ciso_grain != 0)
            return "block size must be a multiple of 32 from 2K to 4M, not '" + utf8(*text) + "'";
        out->block_size = u32(*size);
    }
    if (auto text = args.value("split")) {
        const auto size = ciso_parse_size(*text, "KMG");
        if (!size || ciso_round_down(*size) == 0)
            return "split size must be a size such as 700M, not '" + utf8(*text) + "'";
        out->part_size = ciso_round_down(*size);
    }
    if (auto text = args.value("threads")) {
        const auto threads = ciso_parse_size(*text, "");
        if (!threads || *threads > max_threads)
            return "threads must be 0 to 1024, not '" + utf8(*text) + "'";
        out->threads = u32(*threads);
    }
    return {};
}

int pack_write(CisoContext& context, const CisoArgs& args, const PackPlan& plan) {
    const std::u16string* output = &plan.output;
    CisoWriteOptions write_options = plan.write_options;
    const bool quiet = plan.quiet;
    const std::u16string& input = args.positional[0];
    const std::string what_output = utf8(*output);

    bool output_is_directory = false;
    if (path_stat(output->c_str(), &output_is_directory) == err::success) {
        if (output_is_directory) return context.fail(what_output, "is a directory");
        if (!plan.force)
            return context.fail(what_output, "file exists (use --force to replace it)");
    }

    InputImage image;
    std::string problem;
    const std::string label =
        args.value("label") ? utf8(*args.value("label")) : folder_label(input);
    if (err_t e = image.open(input, label, &problem))
        return problem.empty() ? context.fail(utf8(input), read_failure(input, e, "cannot open"), e)
                               : context.fail(utf8(input), problem);

    u8 random[2 * sizeof(CisoId) + temporary_tag_bytes];
    if (err_t e = random_fill(random, sizeof random))
        return context.fail("random source", "cannot read", e);
    std::copy(random, random + sizeof(CisoId), write_options.media_id.bytes);
    std::copy(random + sizeof(CisoId), random + 2 * sizeof(CisoId), write_options.set_id.bytes);
    PackOutputs outputs(*output, pack_temporary_name(*output, hex_text(random + 2 * sizeof(CisoId),
                                                                       temporary_tag_bytes)));

    u64 total = 0;
    image.source().size(&total);
    ProgressBar bar(context.console, !quiet, total);
    PackSource source(image.source(), bar);
    CisoWriteResult result{};
    err_t error;
    {
        InterruptScope interrupts;
        error = ciso_write(write_options, source, outputs, &result);
        bar.finish();
    }
    image.close_files();
    if (error == err::success) error = outputs.commit();
    if (error != err::success) {
        outputs.discard();
        if (error == err::operation_aborted) return context.fail(utf8(input), "stopped", error);
        if (source.failed) {
            if (std::string why = image.read_problem(); !why.empty())
                return context.fail(utf8(input), why);
            return context.fail(utf8(input), read_failure(input, error, "cannot read"), error);
        }
        // The writer's 87: options that make no container, which only a split size below the
        // records a part must hold can be.
        if (error == err::invalid_parameter && write_options.part_size != 0)
            return context.fail(what_output, "split size too small for the container's records");
        return context.fail(what_output, "cannot write", error);
    }
    if (!quiet) context.print(summary(*output, result));
    return exit_success;
}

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
