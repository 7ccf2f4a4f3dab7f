// The registry of image reader probes. Each probe looks at the first bytes of a file and, when it
// recognises the format, makes the reader for it. Probes run in ascending priority; among equal
// priorities the one registered last runs first. Registration happens during static
// initialisation; afterwards the registry is only read.
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "base/types.h"
#include "image/iso_reader.h"

// On success a probe stores a new reader in *out, on failure null. The handle is the caller's
// and stays open only for the call.
using iso_probe_fn = err_t (*)(IsoReader** out, const char16_t* path, kv_handle_t file,
                               const u8* header, u32 header_length);

struct IsoProbeEntry {
    i32 priority;
    IsoProbeEntry* next;
    iso_probe_fn probe;
};

// Links `entry` (which must live as long as the process) in front of the first entry of equal or
// greater priority and raises the header length the registry reads to `header_bytes`.
void iso_register_probe(IsoProbeEntry* entry, i32 priority, u32 header_bytes, iso_probe_fn probe);
// The header length open_image reads: the largest any probe asked for.
u32 iso_probe_header_length();

// Opens an image through the probes. Without a handle (handle_invalid) the file is opened by path
// and closed again; a header shorter than the registry's length is replaced by a fresh read of
// the file's first bytes. bad_format when no probe accepts the file, whatever their own errors.
// The caller then calls open on the reader before anything else but destroy.
err_t iso_open_image(IsoReader** out, const char16_t* path, kv_handle_t file, const u8* header,
                     u32 header_length);
