// The steps of the process's static initialisation that the user texts take part in, as GCC
// init_priority numbers: smaller numbers run first, 101 is the exit clean-up hook, and objects
// without a number run after all numbered ones.
//
// The order: the default texts; the image reader probes, the shared state of the
// synchronisation library and the current directory; the regional defaults; the text outputs and
// the script commands; last, the copy of the user's regional settings into the table, which must
// find the regional defaults in place so that it replaces them.
#pragma once

inline constexpr int start_user_text_defaults = 110;
inline constexpr int start_regional_defaults = 150;
inline constexpr int start_regional_settings = 190;
