// Win32-style error codes, returned by value; 0 is success. Every code the system uses is
// named here once.
#pragma once

#include "base/types.h"

using err_t = u32;

namespace err {
inline constexpr err_t success = 0;
inline constexpr err_t file_not_found = 2;
inline constexpr err_t path_not_found = 3;
inline constexpr err_t access_denied = 5;
inline constexpr err_t invalid_handle = 6;
inline constexpr err_t bad_format = 11;
inline constexpr err_t out_of_memory = 14;
inline constexpr err_t no_more_entries = 18;
inline constexpr err_t general_failure = 31;
inline constexpr err_t end_of_data = 38;
inline constexpr err_t output_full = 39;
inline constexpr err_t not_supported = 50;
inline constexpr err_t invalid_parameter = 87;
inline constexpr err_t invalid_name = 123;
inline constexpr err_t unsupported_revision = 1305;
}  // namespace err
