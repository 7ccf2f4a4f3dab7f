#include "extract/extract_media.h"

#include "extract/extract_file.h"

namespace {

err_t walk_tree(Extract::Context& context, const char16_t* target) {
    context.counter = 0;
    Extract::File root(context.parts);
    err_t error = Extract::OpenEntry(context, root);
    if (error == err::success) error = Extract::ExtractDirectory(context, target, root);
    return error;
}

}  // namespace

err_t ExtractMedia(const char16_t* target, SeVolume* media) {
    Extract::Context context{media, {}, 0, {}, true};
    // The planning walk's failure is met again by the walk that writes, at the same entry,
    // after the same files.
    walk_tree(context, target);
    media->PlanStart();
    context.planning = false;
    const err_t error = walk_tree(context, target);
    media->PlanEnd();
    context.closer.Finish();
    return error;
}
