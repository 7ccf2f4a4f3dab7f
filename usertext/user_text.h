// The user texts: every message, caption and label of the program, looked up by key in one
// process-wide table. The table is filled in layers, each replacing texts of the one before: the
// English defaults below, the user's regional settings in the locale_ keys, and a translation
// script run at start, which picks its language by testing the variable langid.
//
// The table is created by the first operation (a default registration during static
// initialisation) and released by the exit clean-up list. It is written only during start-up, on
// the main thread, and only read afterwards; it has no lock.
#pragma once

#include "base/pool.h"
#include "base/types.h"
#include "usertext/ut_out.h"

// Keys of the default texts, in their order of registration.
inline constexpr char16_t ut_key_error_embedded_command_failed[] = u"error_embedded_command_failed";
inline constexpr char16_t ut_key_error_administrator_required[] = u"error_administrator_required";
inline constexpr char16_t ut_key_error_corrupt_title[] = u"error_corrupt_title";
inline constexpr char16_t ut_key_error_corrupt_or_incomplete_media[] =
    u"error_corrupt_or_incomplete_media";
inline constexpr char16_t ut_key_error_extracting_title[] = u"error_extracting_title";
inline constexpr char16_t ut_key_error_extracting_media[] = u"error_extracting_media";
inline constexpr char16_t ut_key_verify_title[] = u"verify_title";
inline constexpr char16_t ut_key_verify_elapsed_time[] = u"verify_elapsed_time";
inline constexpr char16_t ut_key_verify_skip_button[] = u"verify_skip_button";
inline constexpr char16_t ut_key_locale_neg_format[] = u"locale_neg_format";
inline constexpr char16_t ut_key_locale_thous_sep[] = u"locale_thous_sep";
inline constexpr char16_t ut_key_locale_thous_grouping[] = u"locale_thous_grouping";
inline constexpr char16_t ut_key_locale_decimal[] = u"locale_decimal";
inline constexpr char16_t ut_key_locale_time_sep[] = u"locale_time_sep";

// The environment variable of the test mode, read when the table is created: a value that
// parse_value reads as nonzero ("1", "yes", "true", "on") puts every text's key in front of it,
// as "(key) text".
inline constexpr char16_t ut_test_mode_variable[] = u"TARVIK_USERTEXTTESTMODE";

// Registers a default text (UTF-8) under key; returns key.
const char16_t* UserTextDefault(const char16_t* key, const char* text);
// Stores text under key, replacing the key's text.
void UserTextSet(const char16_t* key, const char16_t* text);
// Runs a translation script: data is UTF-8, limited to length bytes or its first zero byte (null:
// an empty script); its output goes to sink (null: discarded); the variable langid holds
// language; its `text` commands store texts. Returns the number of error outputs.
i32 UserTextAddData(UtOut* sink, const char16_t* language, const char* data, u32 length);

// The text of key with its insertions (%1, %2) and references (%(key)) applied; the key itself
// when it has no text, "usertext_error" without table or memory. The result is either the
// table's own text or a new text from allocator: read-only, never freed on its own.
const char16_t* UserTextGet(malloc_i& allocator, const char16_t* key);
const char16_t* UserTextGet1(malloc_i& allocator, const char16_t* key, const char16_t* first);
const char16_t* UserTextGet2(malloc_i& allocator, const char16_t* key, const char16_t* first,
                             const char16_t* second);

// The user's language identifier, a three-letter code such as "ENU" (its default); read once per
// process.
const char16_t* UserTextLanguage();

// Tests only: replaces the table by a new one as static initialisation leaves it before the
// regional settings are copied (the test mode read again, the fourteen defaults registered).
void UserTextTestRestart();
