// The reader registry and the registration of the two built-in probes: the compact image
// container first and the raw image second, both at priority 0, so the raw-image probe runs
// first. Its test (a volume descriptor at sector 16) is cheap and never matches a container in
// an executable, while a raw disc image could hold anything in its first sectors.
#include "image/reader_registry.h"

#include <new>

#include "base/file_transfer.h"
#include "base/handle_owner.h"
#include "base/owner.h"
#include "image/ciso_reader_internal.h"
#include "image/iso_dd.h"

namespace {

// Constant-initialised, so registrations from any static initialiser find them ready.
IsoProbeEntry* probe_head = nullptr;
u32 probe_header_length = 0;

IsoProbeEntry container_probe;
IsoProbeEntry raw_probe;

struct BuiltInProbes {
    BuiltInProbes() {
        iso_register_probe(&container_probe, 0, ciso_probe_header_length, ciso_reader_probe);
        iso_register_probe(&raw_probe, 0, iso_dd_header_length, iso_dd_probe);
    }
} built_in_probes;

// The first `length` bytes of the file; the count read may be shorter.
err_t read_header(kv_handle_t file, u8* header, u32 length, u32* got) {
    *got = 0;
    if (err_t e = file_seek(file, 0)) return e;
    return file_read(file, header, length, got);
}

// A probe that ran out of memory may have been the one to take the image: the image is then
// not called malformed.
err_t run_probes(IsoReader** out, const char16_t* path, kv_handle_t file, const u8* header,
                 u32 header_length) {
    err_t result = err::bad_format;
    for (IsoProbeEntry* entry = probe_head; entry != nullptr; entry = entry->next) {
        const err_t e = entry->probe(out, path, file, header, header_length);
        if (e == err::success) return err::success;
        if (e == err::out_of_memory) result = e;
    }
    *out = nullptr;
    return result;
}

}  // namespace

void iso_register_probe(IsoProbeEntry* entry, i32 priority, u32 header_bytes, iso_probe_fn probe) {
    if (header_bytes > probe_header_length) probe_header_length = header_bytes;
    entry->priority = priority;
    entry->probe = probe;
    IsoProbeEntry** at = &probe_head;
    while (*at != nullptr && (*at)->priority < priority) at = &(*at)->next;
    entry->next = *at;
    *at = entry;
}

u32 iso_probe_header_length() { return probe_header_length; }

err_t iso_open_image(IsoReader** out, const char16_t* path, kv_handle_t file, const u8* header,
                     u32 header_length) {
    *out = nullptr;
    handle_owner_t opened;
    if (!handle_valid(file)) {
        if (err_t e = file_open(opened.out(), path, open_flag::read)) return e;
        file = opened.get();
    }
    unique_array_t<u8> read;
    if (header_length < probe_header_length) {
        read.reset(new (std::nothrow) u8[probe_header_length]);
        if (!read) return err::out_of_memory;
        if (err_t e = read_header(file, read.get(), probe_header_length, &header_length)) return e;
        header = read.get();
    }
    return run_probes(out, path, file, header, header_length);
}
