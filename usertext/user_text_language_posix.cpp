// The POSIX port has no registry value for the user's language. It takes the locale that names
// the language of messages (LC_ALL, else LC_MESSAGES, else LANG: the first that is set and not
// empty) and maps its language and territory to the three-letter code Windows uses for the same
// locale, so that translation scripts test one set of codes on both systems. A language the table
// does not know, and the "C" and "POSIX" locales, give no code, so the default "ENU" stands.
#include <cstdlib>
#include <initializer_list>

#include "base/str.h"
#include "usertext/posix_locale.h"
#include "usertext/user_text_platform.h"

namespace {

struct LanguageCode {
    const char* language;
    const char* territory;  // "" for the language's main locale
    const char16_t* code;
};

constexpr LanguageCode codes[] = {
    {"ar", "", u"ARA"},   {"bg", "", u"BGR"},   {"ca", "", u"CAT"},   {"cs", "", u"CSY"},
    {"da", "", u"DAN"},   {"de", "", u"DEU"},   {"de", "AT", u"DEA"}, {"de", "CH", u"DES"},
    {"de", "LI", u"DEC"}, {"de", "LU", u"DEL"}, {"el", "", u"ELL"},   {"en", "", u"ENU"},
    {"en", "AU", u"ENA"}, {"en", "CA", u"ENC"}, {"en", "GB", u"ENG"}, {"en", "IE", u"ENI"},
    {"en", "NZ", u"ENZ"}, {"en", "ZA", u"ENS"}, {"es", "", u"ESN"},   {"es", "MX", u"ESM"},
    {"et", "", u"ETI"},   {"fa", "", u"FAR"},   {"fi", "", u"FIN"},   {"fr", "", u"FRA"},
    {"fr", "BE", u"FRB"}, {"fr", "CA", u"FRC"}, {"fr", "CH", u"FRS"}, {"fr", "LU", u"FRL"},
    {"he", "", u"HEB"},   {"hi", "", u"HIN"},   {"hr", "", u"HRV"},   {"hu", "", u"HUN"},
    {"id", "", u"IND"},   {"is", "", u"ISL"},   {"it", "", u"ITA"},   {"it", "CH", u"ITS"},
    {"ja", "", u"JPN"},   {"ko", "", u"KOR"},   {"lt", "", u"LTH"},   {"lv", "", u"LVI"},
    {"ms", "", u"MSL"},   {"nb", "", u"NOR"},   {"nl", "", u"NLD"},   {"nl", "BE", u"NLB"},
    {"nn", "", u"NON"},   {"no", "", u"NOR"},   {"pl", "", u"PLK"},   {"pt", "", u"PTG"},
    {"pt", "BR", u"PTB"}, {"ro", "", u"ROM"},   {"ru", "", u"RUS"},   {"sk", "", u"SKY"},
    {"sl", "", u"SLV"},   {"sv", "", u"SVE"},   {"sv", "FI", u"SVF"}, {"th", "", u"THA"},
    {"tr", "", u"TRK"},   {"uk", "", u"UKR"},   {"vi", "", u"VIT"},   {"zh", "", u"CHS"},
    {"zh", "HK", u"ZHH"}, {"zh", "MO", u"ZHM"}, {"zh", "SG", u"ZHI"}, {"zh", "TW", u"CHT"},
};

bool is_field_end(char c) { return c == 0 || c == '_' || c == '.' || c == '@'; }

u32 field_length(const char* text) {
    u32 n = 0;
    while (!is_field_end(text[n])) ++n;
    return n;
}

bool field_is(const char* field, u32 length, const char* value) {
    return str::compare_ascii_ci(field, length, value, all_units) == 0;
}

}  // namespace

const char16_t* posix_language_code(const char* locale_name) {
    if (locale_name == nullptr) return nullptr;
    const char* language = locale_name;
    const u32 language_length = field_length(language);
    const char* territory = language + language_length;
    u32 territory_length = 0;
    if (*territory == '_') territory_length = field_length(++territory);
    const char16_t* main_code = nullptr;
    for (const LanguageCode& entry : codes) {
        if (!field_is(language, language_length, entry.language)) continue;
        if (*entry.territory == 0)
            main_code = entry.code;
        else if (field_is(territory, territory_length, entry.territory))
            return entry.code;
    }
    return main_code;
}

bool UserTextLanguageRead(char16_t* buffer, u32 capacity) {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == 0) continue;
        const char16_t* code = posix_language_code(value);
        if (code == nullptr) return false;
        str::copy(buffer, capacity, code);
        return true;
    }
    return false;
}
