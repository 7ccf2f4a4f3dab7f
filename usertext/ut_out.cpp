#include "usertext/ut_out.h"

#include <cstdlib>

#include "base/str.h"

void UtOutWriteText(UtOut* sink, const char16_t* text) {
    if (sink == nullptr) return;
    if (str::is_empty(text)) {
        sink->Write(u"", false);
        return;
    }
    // The pieces are cut in a copy, so that each one reaches Write as a terminated text.
    char16_t* copy = str::heap_dup(text);
    if (copy == nullptr) return;
    char16_t* piece = copy;
    for (char16_t* at = copy; *at != 0; ++at) {
        if (*at != u'\n') continue;
        *at = 0;
        if (at > piece && at[-1] == u'\r') at[-1] = 0;
        sink->Write(piece, true);
        piece = at + 1;
    }
    if (*piece != 0) sink->Write(piece, false);
    std::free(copy);
}
