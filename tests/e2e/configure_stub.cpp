// configure-stub STUB OUT [run_exe=NAME] [use_stderr] [require_administrator] [verify_media]
// [script=FILE] [drop_overlay]: writes STUB configured with those settings to OUT through the
// resource writer, as the ciso tool's bundling does before it appends a container. A test
// tool of the e2e tests.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/str.h"
#include "tests/support/file_bytes.h"
#include "tools/pe/launcher_stub.h"

namespace {

bool read_all(const char* path, std::vector<u8>& bytes) {
    return read_file_bytes(std::fopen(path, "rb"), bytes);
}

// The file is closed even after a short write. The result of fclose counts too, because buffered
// bytes may reach the disk only then and a full disk can show up that late.
bool write_all(const char* path, const u8* bytes, u32 size) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Returns a pointer into argument, not a copy. For "run_exe=a.exe" and the key "run_exe", n is 7,
// argument[7] is '=' and the result points at "a.exe". "run_exe=" gives an empty string, while
// "run_exe" alone gives null.
const char* value_of(const char* argument, const char* key) {
    const size_t n = std::strlen(key);
    return std::strncmp(argument, key, n) == 0 && argument[n] == '=' ? argument + n + 1 : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: configure-stub STUB OUT [SETTING...]\n", stderr);
        return 2;
    }
    kv_mp_c pool;
    // Declared outside the loop because the settings keep only a pointer to the script's bytes,
    // which must last until the stub is configured.
    std::vector<u8> stub, script;
    LauncherSettings settings;
    PeWriteOptions options;
    if (!read_all(argv[1], stub)) {
        std::fprintf(stderr, "configure-stub: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const char* a = argv[i];
        if (const char* name = value_of(a, "run_exe")) {
            settings.run_exe = str::convert_dup(pool, name);
        } else if (const char* path = value_of(a, "script")) {
            if (!read_all(path, script)) {
                std::fprintf(stderr, "configure-stub: cannot read %s\n", path);
                return 1;
            }
            // Taken only after the read, which may move the vector's storage.
            settings.translation_script = script.data();
            settings.translation_script_size = u32(script.size());
        } else if (std::strcmp(a, "use_stderr") == 0) {
            settings.use_stderr = true;
        } else if (std::strcmp(a, "require_administrator") == 0) {
            settings.require_administrator = true;
        } else if (std::strcmp(a, "verify_media") == 0) {
            settings.verify_media = true;
        } else if (std::strcmp(a, "drop_overlay") == 0) {
            options.drop_overlay = true;
        } else {
            std::fprintf(stderr, "configure-stub: unknown setting %s\n", a);
            return 2;
        }
    }
    LauncherStub out{};
    // OUT is opened only after this has succeeded, so a bad setting or a failed configuration
    // leaves an existing OUT as it was.
    if (err_t e =
            launcher_stub_configure(stub.data(), u32(stub.size()), settings, options, pool, &out)) {
        std::fprintf(stderr, "configure-stub: error %u\n", unsigned(e));
        return 1;
    }
    // Printed before OUT is written, so the line can appear even when the exit code is 1.
    if (out.signature_dropped) std::puts("signature dropped");
    return write_all(argv[2], out.bytes, out.size) ? 0 : 1;
}
