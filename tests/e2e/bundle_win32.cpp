// bundle STUB IMAGE OUT: packs IMAGE (a disc image) with the container writer's defaults (LZMA,
// 4 MiB blocks, SHA-256) into a copy of the launcher STUB, as a vendor's setup program carries
// it. A test tool: the product's own bundling is the ciso tool's.
#include <cstdio>
#include <vector>

#include "image/ciso_writer.h"
#include "tests/support/file_bytes.h"

namespace {

std::vector<u8> read_all(const wchar_t* path) {
    std::vector<u8> bytes;
    read_file_bytes(_wfopen(path, L"rb"), bytes);
    return bytes;
}

// Read from the file as the writer asks: a 32-bit process has no room for a large image and
// the copies a growing buffer makes of it.
class FileImage final : public CisoImageSource {
public:
    explicit FileImage(FILE* handle) : file_(handle) {}
    err_t size(u64* out) override {
        if (_fseeki64(file_, 0, SEEK_END) != 0) return err::general_failure;
        const i64 end = _ftelli64(file_);
        if (end < 0) return err::general_failure;
        *out = u64(end);
        return err::success;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        if (_fseeki64(file_, i64(offset), SEEK_SET) != 0) return err::general_failure;
        return std::fread(destination, 1, length, file_) == length ? err::success
                                                                   : err::end_of_data;
    }

private:
    FILE* file_;
};

class FileOutput final : public CisoOutput {
public:
    explicit FileOutput(FILE* handle) : file(handle) {}
    err_t write(u64 offset, const void* bytes, u32 length) override {
        if (_fseeki64(file, i64(offset), SEEK_SET) != 0) return err::general_failure;
        return std::fwrite(bytes, 1, length, file) == length ? err::success : err::disk_full;
    }
    FILE* file;
};

// The whole container goes into the one output file: no part files beside it.
class SingleFile final : public CisoOutputs {
public:
    explicit SingleFile(const wchar_t* path) : path_(path) {}
    err_t open(u32 file, CisoOutput** out) override {
        if (file != ciso_first_file) return err::invalid_parameter;
        FILE* handle = _wfopen(path_, L"wb");
        if (handle == nullptr) return err::access_denied;
        output_ = new FileOutput(handle);
        *out = output_;
        return err::success;
    }
    err_t close(CisoOutput* out) override {
        auto* output = static_cast<FileOutput*>(out);
        const bool closed = std::fclose(output->file) == 0;
        delete output;
        return closed ? err::success : err::disk_full;
    }

private:
    const wchar_t* path_;
    FileOutput* output_ = nullptr;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: bundle STUB IMAGE OUT\n", stderr);
        return 2;
    }
    const std::vector<u8> stub = read_all(argv[1]);
    FILE* image = _wfopen(argv[2], L"rb");
    if (stub.empty() || image == nullptr) {
        std::fputs("bundle: cannot read the stub or the image\n", stderr);
        if (image != nullptr) std::fclose(image);
        return 1;
    }
    CisoWriteOptions options;
    options.host = CisoHostKind::executable;
    options.stub = stub.data();
    options.stub_size = u32(stub.size());
    FileImage source(image);
    SingleFile outputs(argv[3]);
    const err_t error = ciso_write(options, source, outputs, nullptr);
    std::fclose(image);
    if (error != err::success) std::fprintf(stderr, "bundle: error %u\n", unsigned(error));
    return error == err::success ? 0 : 1;
}
