// The image readers on fuzzed files, the way the media opens its image: the reader registry's
// open image on a probed file (a raw image, a plain container part, an executable or cabinet
// host) with sibling part files beside it, the reader's open, reads, close files, the same reads
// again (the reader reopens its files by path), destroy.
//
// Input: flags, u8 sibling count, per sibling {u8 suffix, u32 size}, u8 read count, per read
// {u8 mode, u32 offset, u32 length}, then the siblings' bytes one after the other (each its size
// or what is left), and the rest is the probed file. Flags bit 0 hands the registry an open
// handle and the file's first bytes as the header (else it opens the file by path and reads the
// header itself). Read mode bit 0 reads without a destination, as verification does; bit 1
// counts the offset back from the image end, so that reads cross it. The files lie in a scratch
// folder of their own (on a tmpfs when there is one), the probed one as "disc.ciso" and the
// siblings under the names the reader searches, "disc.ciso." and a suffix. Bounded: at most
// max_reads reads of at most max_read_bytes each per pass, max_pass_bytes in all per pass.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_ops.h"
#include "base/file_transfer.h"
#include "fuzz/fuzz_input.h"
#include "image/reader_registry.h"

namespace {

constexpr u32 max_siblings = 4;
constexpr u32 max_reads = 8;
constexpr u32 max_read_bytes = 1u << 20;
constexpr u64 max_pass_bytes = 2u << 20;
constexpr u8 pass_handle_flag = 1;
constexpr u8 no_destination_mode = 1;
constexpr u8 from_end_mode = 2;
constexpr const char* probed_name = "disc.ciso";
// Suffixes as writers name parts (numbered from 0, 1 or 2, with and without zeros) and one that
// names no part at all.
constexpr const char* suffixes[] = {"001", "002", "003", "004", "1", "2", "3", "b", "bak", "000"};
constexpr u32 suffix_count = sizeof suffixes / sizeof suffixes[0];

struct ReadRequest {
    u8 mode;
    u32 offset;
    u32 length;
};

// The scratch folder, made once per process and removed at exit.
class Scratch {
public:
    Scratch() {
        std::error_code error;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base = std::filesystem::is_directory(shm, error)
                                               ? shm
                                               : std::filesystem::temp_directory_path();
        std::random_device random;
        do {
            folder_ = base / ("kv-ciso-reader-fuzz-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(folder_, error) && !error);
        fuzz_check(!error, "a scratch folder can be made");
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // Only the files of this input: siblings of earlier inputs must not be found.
    void clear() const {
        for (const char* suffix : suffixes)
            std::remove(path(std::string(probed_name) + "." + suffix).c_str());
    }

private:
    std::filesystem::path folder_;
};

void write_file(const std::string& path, const std::vector<u8>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    fuzz_check(f != nullptr, "the scratch folder takes files");
    fuzz_check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(),
               "the scratch folder takes the bytes");
    std::fclose(f);
}

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct PassResult {
    std::vector<err_t> errors;
    std::vector<std::vector<u8>> data;  // of each read with a destination
};

PassResult read_pass(IsoReader& reader, const std::vector<ReadRequest>& reads) {
    PassResult result;
    const u64 size = reader.size();
    u64 budget = max_pass_bytes;
    for (const ReadRequest& r : reads) {
        const u64 offset = (r.mode & from_end_mode) == 0 ? r.offset
                           : size > r.offset             ? size - r.offset
                                                         : 0;
        const u32 length = u32(std::min<u64>(r.length % (max_read_bytes + 1), budget));
        budget -= length;
        std::vector<u8> data;
        if ((r.mode & no_destination_mode) == 0) data.assign(length, 0);
        result.errors.push_back(reader.read(offset, data.empty() ? nullptr : data.data(), length));
        result.data.push_back(std::move(data));
    }
    return result;
}

// The probed file through the registry, as the media layer opens it: by path, or with an open
// handle and the file's first bytes.
err_t open_image(const std::u16string& path, bool pass_handle, IsoReader** reader) {
    if (!pass_handle) return iso_open_image(reader, path.c_str(), handle_invalid, nullptr, 0);
    kv_handle_t file = handle_invalid;
    if (err_t e = file_open(&file, path.c_str(), open_flag::read)) return e;
    std::vector<u8> header(iso_probe_header_length());
    u32 got = 0;
    err_t e = file_read(file, header.data(), u32(header.size()), &got);
    if (e == err::success) e = iso_open_image(reader, path.c_str(), file, header.data(), got);
    handle_close(file);
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const Scratch scratch;
    FuzzInput input(data, size);
    const u8 flags = input.number<u8>();
    struct Sibling {
        u32 suffix;
        u32 size;
    };
    std::vector<Sibling> siblings(input.number<u8>() % (max_siblings + 1));
    for (Sibling& s : siblings) s = {input.number<u8>() % suffix_count, input.number<u32>()};
    std::vector<ReadRequest> reads(input.number<u8>() % (max_reads + 1));
    for (ReadRequest& r : reads) r = {input.number<u8>(), input.number<u32>(), input.number<u32>()};

    scratch.clear();
    for (const Sibling& s : siblings)
        write_file(scratch.path(std::string(probed_name) + "." + suffixes[s.suffix]),
                   input.bytes(s.size));
    const std::string probed = scratch.path(probed_name);
    write_file(probed, input.rest());

    IsoReader* reader = nullptr;
    if (open_image(wide(probed), (flags & pass_handle_flag) != 0, &reader) != err::success)
        return 0;
    if (reader->open(nullptr) == err::success) {
        fuzz_check(reader->sector_size() == 2048, "images have sectors of 2048 bytes");
        for (u32 i = 0; i < reader->disc_session_count(); ++i) reader->disc_session_start(i);
        const PassResult first = read_pass(*reader, reads);
        reader->close_files();
        const PassResult again = read_pass(*reader, reads);
        for (size_t i = 0; i < reads.size(); ++i)
            fuzz_check(first.errors[i] != err::success || again.errors[i] != err::success ||
                           first.data[i] == again.data[i],
                       "a range reads the same after the files were closed");
    }
    reader->destroy();
    return 0;
}
