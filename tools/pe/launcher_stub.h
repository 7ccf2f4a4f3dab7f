// Configuring the launcher stub: its OPTION resources and its translation script, written into
// a copy of the stub's executable. What the launcher reads back: OPTION resources named
// RUN_EXE, USE_STDERR, REQUIRE_ADMINISTRATOR, VERIFY_MEDIA and WAIT_ALL holding UTF-16LE text
// with a terminating zero unit (flags as "1"), and the translation script as the "usertext"
// resource of type "lzmafile". Settings that are not set leave no resource, also when the stub
// carried one before; every other resource of the stub stays. The vendor's icon, version
// resource and execution level replace the stub's only when given.
#pragma once

#include "base/errors.h"
#include "base/pool.h"
#include "base/types.h"
#include "tools/pe/pe_resources.h"
#include "tools/pe/vendor_resources.h"

struct LauncherSettings {
    const char16_t* run_exe = nullptr;  // the installer's file name; null or empty: not set
    bool use_stderr = false;
    bool require_administrator = false;
    bool verify_media = false;
    bool wait_all = false;                   // wait for every process the installer starts
    const u8* translation_script = nullptr;  // UTF-8 text; size 0: none
    u32 translation_script_size = 0;
    VendorResources vendor;  // the vendor's icon, version resource and execution level
};

struct LauncherStub {
    const u8* bytes;  // from the caller's allocator
    u32 size;
    bool signature_dropped;  // the stub was signed: sign the finished program again
    bool overlay_dropped;    // only with PeWriteOptions::drop_overlay
    // The file offset of the checksum field, which the program's final bytes settle: the
    // checksum covers the container appended to the stub too.
    u32 checksum_at;
};

// The configured stub, ready to be a container's executable host. Errors of the resource
// editor (pe_resources.h) and of the lzmafile encoder; 87 for a script the launcher cannot
// unpack (0x7FFFFFFF bytes or more).
err_t launcher_stub_configure(const u8* stub, u32 stub_size, const LauncherSettings& settings,
                              const PeWriteOptions& options, malloc_i& allocator,
                              LauncherStub* out);

// Whether the executable is the launcher, configured or not: a program for 32-bit Windows
// (i386) whose bytes hold, as UTF-16 text, the keys of the launcher's messages that a
// translation script replaces (error_corrupt_or_incomplete_media, error_extracting_media).
// Any launcher carries them, whatever its settings; other programs do not.
bool launcher_stub_is_launcher(const u8* stub, u32 size);

// A configured stub's settings as the launcher reads them back.
struct LauncherStubSettings {
    const char16_t* run_exe;  // the option's text up to its first zero unit; empty: not set
    bool use_stderr;          // flags: a value that parse_value makes nonzero
    bool require_administrator;
    bool verify_media;
    bool wait_all;
    u32 translation_script_size;  // of the packed "lzmafile" resource; 0: none the launcher unpacks
};

// The settings in `head`, an executable's bytes up to at least the end of its sections (what
// lies behind them is not needed). Texts come from `allocator`. 193, 11, 14 as
// pe_resources_open.
err_t launcher_stub_read(const u8* head, u32 size, malloc_i& allocator, LauncherStubSettings* out);
