// The POSIX port reads the regional settings from the locale that the user's environment names,
// as setlocale(LC_ALL, "") would choose it, but through a locale object made current for the
// calling thread only, so that the process's own locale (the "C" locale of every program that
// does not change it) stays as it is. localeconv gives the separators, the grouping and, from the
// monetary category (POSIX has no sign of plain numbers), the negative sign and its position;
// nl_langinfo gives the time format. An empty or unreadable value counts as unknown.
#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstring>

#include "base/codepage.h"
#include "base/format.h"
#include "base/utf.h"
#include "usertext/locale_settings.h"
#include "usertext/posix_locale.h"

namespace {

class UserLocaleScope {
public:
    UserLocaleScope() : locale_(newlocale(LC_ALL_MASK, "", locale_t(0))) {
        if (locale_ != locale_t(0)) previous_ = uselocale(locale_);
    }
    ~UserLocaleScope() {
        if (locale_ == locale_t(0)) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    UserLocaleScope(const UserLocaleScope&) = delete;
    UserLocaleScope& operator=(const UserLocaleScope&) = delete;

    bool valid() const { return locale_ != locale_t(0); }

private:
    locale_t locale_;
    locale_t previous_ = locale_t(0);
};

// Locale texts are in the port's code page, UTF-8; a malformed one (the locale has another code
// set) comes out with U+FFFF in it and is not used.
bool store_text(const char* value, u32 length, char16_t* buffer, u32 capacity) {
    if (length == 0) return false;
    const u32 needed = ansi_to_wide(buffer, capacity, value, length);
    if (needed >= capacity) return false;
    for (u32 i = 0; i < needed; ++i)
        if (buffer[i] == 0xFFFF) return false;
    return true;
}

bool store_text(const char* value, char16_t* buffer, u32 capacity) {
    return value != nullptr && store_text(value, u32(std::strlen(value)), buffer, capacity);
}

// Windows' negative-number modes for the positions of POSIX's n_sign_posn: 0 parentheses, 1 sign
// in front, 2 sign behind; the positions relative to a currency symbol mean nothing for numbers.
bool negative_number_mode(char sign_position, u32* mode) {
    switch (sign_position) {
        case 0:
            *mode = 0;
            return true;
        case 1:
            *mode = 1;
            return true;
        case 2:
            *mode = 3;
            return true;
        default:
            return false;
    }
}

class UserLocaleQuery final : public LocaleQuery {
public:
    bool Text(u32 setting, char16_t* buffer, u32 capacity) override {
        const UserLocaleScope scope;
        if (!scope.valid()) return false;
        const lconv* conv = localeconv();
        switch (setting) {
            case locale_info::decimal:
                return store_text(conv->decimal_point, buffer, capacity);
            case locale_info::thousands_separator:
                return store_text(conv->thousands_sep, buffer, capacity);
            case locale_info::grouping:
                return posix_grouping_text(conv->grouping, buffer, capacity);
            case locale_info::time_separator:
                return posix_time_separator(nl_langinfo(T_FMT), buffer, capacity);
            case locale_info::negative_sign:
                return store_text(conv->negative_sign, buffer, capacity);
            default:
                return false;
        }
    }

    bool Number(u32 setting, u32* value) override {
        if (setting != locale_info::negative_number_mode) return false;
        const UserLocaleScope scope;
        return scope.valid() && negative_number_mode(localeconv()->n_sign_posn, value);
    }
};

constinit UserLocaleQuery user_query;

// The conversion after a '%' of a strftime format: flags, width and an E or O modifier come
// first.
const char* conversion_of(const char* at) {
    while (*at != 0 && std::strchr("_-0^#", *at) != nullptr) ++at;
    while (*at >= '0' && *at <= '9') ++at;
    if (*at == 'E' || *at == 'O') ++at;
    return at;
}

}  // namespace

LocaleQuery& LocaleUserQuery() { return user_query; }

bool posix_grouping_text(const char* grouping, char16_t* buffer, u32 capacity) {
    if (grouping == nullptr || capacity == 0) return false;
    u32 length = 0;
    const char* at = grouping;
    for (; *at != 0; ++at) {
        const int size = static_cast<signed char>(*at);
        if (size <= 0 || size == CHAR_MAX) break;
        length += format_into(length < capacity ? buffer + length : nullptr,
                              length < capacity ? capacity - length : 0,
                              length == 0 ? u"%i" : u";%i", size);
    }
    if (length == 0) return false;
    // Up to the terminator the last size repeats, which Windows writes as a final 0.
    if (*at == 0)
        length += format_into(length < capacity ? buffer + length : nullptr,
                              length < capacity ? capacity - length : 0, u";0");
    return length < capacity;
}

bool posix_time_separator(const char* time_format, char16_t* buffer, u32 capacity) {
    for (const char* at = time_format; at != nullptr && *at != 0;) {
        if (*at++ != '%') continue;
        at = conversion_of(at);
        const char conversion = *at;
        if (conversion == 0) return false;
        ++at;
        if (std::strchr("TRr", conversion) != nullptr) return store_text(":", buffer, capacity);
        if (std::strchr("HIkl", conversion) == nullptr) continue;
        if (*at == 0 || *at == '%') return false;
        u32 end = 0;
        str::decode_cp(at, all_units, &end);
        return store_text(at, end, buffer, capacity);
    }
    return false;
}
