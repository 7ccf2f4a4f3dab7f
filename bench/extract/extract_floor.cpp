// extract_floor IMAGE TARGET [--remove]: the floor of an extraction, the same walk and file steps
// as the launcher's (ExtractMedia: 256 KiB transfers, times, close, reopen and read 4096 bytes)
// with the decoding taken out of the walk's way. With --remove, the tree is then removed as the
// launcher removes its temporary folder (delete_tree), so that the run holds every file step the
// launcher takes.
//
// For a container, every block is decoded exactly once, in parallel, into memory, while the walk
// writes the files: one worker per processor, each with a reader of its own reading whole blocks
// (worker k takes blocks k, k + n, k + 2n, ...: never two in a row, so no reader decodes ahead
// of itself), and a read of the walk waits only for the blocks it covers. The whole image is held
// in memory. A raw image is read as it stands: its floor is the file steps alone, which is what
// the Wine floor measures. Prints how each step ended, and last the container blocks fetched and
// decoded.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/dir_list.h"
#include "bench/block_counts_line.h"
#include "extract/extract_media.h"
#include "image/ciso_reader.h"
#include "image/reader_registry.h"
#include "isofs/media.h"

namespace {

std::u16string widen(const char* text) {
    std::u16string wide;
    for (; *text != 0; ++text) wide += char16_t(static_cast<unsigned char>(*text));
    return wide;
}

err_t open_reader(const std::u16string& path, IsoReader** out) {
    *out = nullptr;
    IsoReader* reader = nullptr;
    if (err_t e = iso_open_image(&reader, path.c_str(), handle_invalid, nullptr, 0)) return e;
    if (err_t e = reader->open(nullptr)) {
        reader->destroy();
        return e;
    }
    *out = reader;
    return err::success;
}

// The container's image, decoded ahead into memory by the workers.
class DecodedImage final : public IsoReader {
public:
    // Takes `first` (an opened container reader) for worker 0.
    DecodedImage(const std::u16string& path, IsoReader* first, u32 block_size, u32 workers)
        : path_(path),
          size_(first->size()),
          sector_size_(first->sector_size()),
          block_size_(block_size),
          block_count_((size_ + block_size - 1) / block_size),
          image_(new (std::nothrow) u8[block_count_ * block_size]),
          status_(block_count_, pending) {
        if (image_ == nullptr) {
            first->destroy();
            std::fill(status_.begin(), status_.end(), err::out_of_memory);
            return;
        }
        for (u32 k = 0; k < workers; ++k)
            threads_.emplace_back(&DecodedImage::work, this, k, workers, k == 0 ? first : nullptr);
    }

    void destroy() override {
        for (std::thread& thread : threads_) thread.join();
        delete this;
    }
    err_t open(IsoPasswordIterator*) override { return err::success; }
    u32 sector_size() override { return sector_size_; }
    u64 size() override { return size_; }
    u32 disc_session_count() override { return 0; }
    u64 disc_session_start(u32) override { return 0; }
    void close_files() override {}

    // As the container reader reads: bytes beyond the image are zeros.
    err_t read(u64 offset, void* destination, u32 length) override {
        const u64 end = offset + length < offset ? ~u64(0) : offset + length;
        const u64 inside_end = std::min(end, size_);
        if (offset < inside_end) {
            std::unique_lock<std::mutex> hold(lock_);
            for (u64 block = offset / block_size_; block * block_size_ < inside_end; ++block) {
                decoded_.wait(hold, [&] { return status_[block] != pending; });
                if (status_[block] != err::success) return status_[block];
            }
        }
        if (destination == nullptr) return err::success;
        u8* d = static_cast<u8*>(destination);
        const u64 inside = offset < inside_end ? inside_end - offset : 0;
        if (inside != 0) std::memcpy(d, image_.get() + offset, inside);
        std::memset(d + inside, 0, length - inside);
        return err::success;
    }

private:
    static constexpr err_t pending = ~err_t(0);

    ~DecodedImage() = default;

    void work(u32 first_block, u32 stride, IsoReader* reader) {
        err_t opened = reader != nullptr ? err::success : open_reader(path_, &reader);
        for (u64 block = first_block; block < block_count_; block += stride) {
            const u64 at = block * block_size_;
            const u32 length = u32(std::min<u64>(block_size_, size_ - at));
            const err_t result =
                opened != err::success ? opened : reader->read(at, image_.get() + at, length);
            std::lock_guard<std::mutex> hold(lock_);
            status_[block] = result;
            decoded_.notify_all();
        }
        if (reader != nullptr) reader->destroy();
    }

    const std::u16string path_;
    const u64 size_;
    const u32 sector_size_;
    const u32 block_size_;
    const u64 block_count_;
    const std::unique_ptr<u8[]> image_;
    std::mutex lock_;
    std::condition_variable decoded_;
    std::vector<err_t> status_;  // by block: pending, or how its read ended
    std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool remove = argc == 4 && std::strcmp(argv[3], "--remove") == 0;
    if (argc != 3 && !remove) {
        std::fputs("usage: extract_floor IMAGE TARGET [--remove]\n", stderr);
        return 2;
    }
    const std::u16string path = widen(argv[1]);
    IsoReader* reader = nullptr;
    err_t error = open_reader(path, &reader);
    std::printf("open: %u\n", unsigned(error));
    if (error != err::success) return 1;

    if (const CisoReader* container = ciso_container(reader)) {
        const u32 workers = std::max(2u, std::thread::hardware_concurrency());
        reader =
            new DecodedImage(path, reader, ciso_facts(*container).geometry.block_size, workers);
        std::printf("workers: %u\n", workers);
    }
    IsoFs::Media* media = nullptr;
    error = IsoFs::OpenMediaOnReader(reader, handle_invalid, handle_invalid, &media);
    std::printf("media: %u\n", unsigned(error));
    if (error != err::success) return 1;
    const std::u16string target = widen(argv[2]);
    error = ExtractMedia(target.c_str(), media);
    std::printf("extract: %u\n", unsigned(error));
    media->Release();
    if (error == err::success && remove) {
        error = delete_tree(target.c_str());
        std::printf("remove: %u\n", unsigned(error));
    }
    print_block_counts_line();
    return error == err::success ? 0 : 1;
}
