// A container's files on disk as the commands see them: the host its first file is, and which
// part the reader did not find when a read runs into one.
#pragma once

#include <string>

#include "base/errors.h"

class CisoReader;

enum class Host { none, executable, cabinet };

// The host is told by the file's first bytes; the reader has already accepted the region.
Host host_of(const std::u16string& path);

// Empty when the opened container `reader` of FILE can read every block. Otherwise the first part
// it did not find that holds blocks, under the name the writer gives it: "part 2 of 4
// (FILE.001) is missing", "part 2 of 4 is missing: FILE.001 is cut short or belongs to another
// container" when a file of that name is there but not one of the parts, or "part 2 of 4 is
// missing" when that file holds another part.
std::string missing_part(const std::u16string& path, const CisoReader& reader);

// What failed for the one-line error: `failed`, unless `error` is end_of_data, the reader's
// answer for a read into a part it did not find. Then the part as missing_part names it, or "its
// last part is missing or cut short" when the container does not open for that reason.
std::string read_failure(const std::u16string& path, err_t error, const char* failed);

// read_failure, except that 11 found in the media of a FILE that opened is "the image is
// damaged": a block failing its hash or its decoding, or structures that do not hold together.
std::string media_failure(const std::u16string& path, err_t error, const char* failed);

// Why the media of FILE could not be opened (`error`): "the image is damaged" when FILE opens
// as an image but its media does not with 11, else read_failure's "cannot open".
std::string open_failure(const std::u16string& path, err_t error);
