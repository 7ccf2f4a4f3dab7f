#include "extract/extract_file.h"

namespace Extract {

bool is_plain_entry_name(const char16_t* name, u32 length) {
    bool only_dots = true;
    for (u32 i = 0; i < length; ++i) {
        const char16_t unit = name[i];
        if (unit == u'\\' || unit == u'/' || unit == u':') return false;
        only_dots = only_dots && unit == u'.';
    }
    return !only_dots;
}

}  // namespace Extract
