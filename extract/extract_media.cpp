#include "extract/extract_media.h"

#include "extract/extract_file.h"

err_t ExtractMedia(const char16_t* target, SeVolume* media) {
    Extract::Context context{media, {}, 0, {}};
    err_t error = err::success;
    {
        Extract::File root(context.parts);
        error = Extract::OpenEntry(context, root);
        if (error == err::success) error = Extract::ExtractDirectory(context, target, root);
    }
    context.closer.Finish();
    return error;
}
