// An image reader over bytes in memory, for the media's tests; what happened to it is recorded
// in a log the test keeps, since the media owns and destroys the reader.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/disc_sector.h"
#include "image/iso_reader.h"

struct ReaderLog {
    bool destroyed = false;
    bool passwords_given = false;
    u32 close_files_calls = 0;
    u64 bytes_read = 0;
};

class MemoryReader final : public IsoReader {
public:
    explicit MemoryReader(std::vector<u8> image, ReaderLog* log = nullptr)
        : image_(std::move(image)), log_(log) {}

    void destroy() override {
        if (log_ != nullptr) log_->destroyed = true;
        delete this;
    }
    err_t open(IsoPasswordIterator* passwords) override {
        if (log_ != nullptr) log_->passwords_given = passwords != nullptr;
        return open_error;
    }
    u32 sector_size() override { return disc_sector_size; }
    u64 size() override { return image_.size(); }
    u32 disc_session_count() override { return u32(sessions.size()); }
    u64 disc_session_start(u32 index) override { return sessions[index]; }
    err_t read(u64 offset, void* destination, u32 length) override {
        // A check without destination may reach past the end, as verification's last chunk does.
        if (destination == nullptr)
            length =
                offset < image_.size() ? u32(std::min<u64>(length, image_.size() - offset)) : 0;
        if (offset > image_.size() || length > image_.size() - offset) return err::end_of_data;
        if (offset < fail_end && offset + length > fail_start) return fail_error;
        if (destination != nullptr) std::memcpy(destination, image_.data() + offset, length);
        if (log_ != nullptr) log_->bytes_read += length;
        return err::success;
    }
    void close_files() override {
        if (log_ != nullptr) ++log_->close_files_calls;
    }

    err_t open_error = err::success;
    std::vector<u64> sessions;
    // Reads touching [fail_start, fail_end) fail with fail_error.
    u64 fail_start = 0;
    u64 fail_end = 0;
    err_t fail_error = err::general_failure;

private:
    ~MemoryReader() = default;
    std::vector<u8> image_;
    ReaderLog* log_;
};
