/*
 * Finds a reader for the image, then opens the media on it, stopping if none is found.
 */
#include "isofs/open_media.h"

#include "image/reader_registry.h"
#include "isofs/media.h"

err_t OpenMedia(const char16_t* path, kv_handle_t input, kv_handle_t output, SeVolume** media) {
    *media = nullptr;
    IsoReader* reader = nullptr;
    const err_t found = iso_open_image(&reader, path, handle_invalid, nullptr, 0);
    if (found != err::success) return found;
    IsoFs::Media* opened = nullptr;
    // Stored even on failure, so *media stays null only if this call leaves opened null.
    const err_t error = IsoFs::OpenMediaOnReader(reader, input, output, &opened);
    *media = opened;
    return error;
}
