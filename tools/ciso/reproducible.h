// Reproducible output, as reproducible-builds.org describes it: with SOURCE_DATE_EPOCH set, or
// --reproducible given, the same input and options give the same bytes. The container's
// identifiers are then derived from the image and the options instead of drawn at random, and
// a folder's image takes its times from the epoch (see folder_image.h).
#pragma once

#include <optional>
#include <string>

#include "base/errors.h"
#include "base/types.h"
#include "image/ciso_writer.h"
#include "tools/ciso/args.h"

inline constexpr char source_date_epoch_name[] = "SOURCE_DATE_EPOCH";

struct ReproducibleMode {
    bool on = false;
    // SOURCE_DATE_EPOCH in seconds since 1970 UTC; unset when only --reproducible was given.
    std::optional<i64> epoch;
};

// The mode that --reproducible and SOURCE_DATE_EPOCH ask for: empty on success, otherwise the
// problem with the variable's value. An empty variable counts as unset.
std::string reproducible_read(const CisoArgs& args, ReproducibleMode* out);

// SOURCE_DATE_EPOCH as text: a decimal count of seconds; nothing when it is not one or lies
// beyond the year 9999.
std::optional<i64> reproducible_parse_epoch(const std::u16string& text);

// The identifiers of `options` derived from the image (every byte of it, read front to back)
// and every option that shapes the container's bytes: the same image packed alike gets the
// same identifiers, whatever the number of threads, and anything else gets other ones. The
// error of the source.
err_t reproducible_ids(CisoImageSource& image, CisoWriteOptions* options);
