// The lines of ciso list: one path per line, directories with a trailing "/"; the long form
// puts the type, size and write time in front.
#pragma once

#include <string>

#include "isofs/se_volume.h"

// "2024-05-01 12:34:56" (UTC), or "-" padded to the same width when the time is unknown.
std::string listing_time(u64 filetime);

// "dir/" or "dir/file"; with `long_form` "d  <size>  <time>  dir/".
std::string listing_line(const std::string& path, const SeFileAttribs& attribs, bool long_form);
