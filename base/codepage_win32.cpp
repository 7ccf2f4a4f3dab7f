// The system's current ANSI code page (CP_ACP), one character at a time.
#include <windows.h>

#include <atomic>

#include "base/codepage_platform.h"
#include "base/utf.h"
#include "base/win32/boundary.h"

namespace codepage {

namespace {

// Whether the code page accepts WC_NO_BEST_FIT_CHARS; some code pages refuse the flag.
enum : u8 { flag_unknown, flag_accepted, flag_refused };
std::atomic<u8> no_best_fit{flag_unknown};

int to_ansi(DWORD flags, const wchar_t* unit, char out[max_ansi_char], BOOL* used_default) {
    return WideCharToMultiByte(CP_ACP, flags, unit, 1, out, int(max_ansi_char), nullptr,
                               used_default);
}

// Found out once per process by converting "A" with the flag; the first answer published wins.
bool no_best_fit_accepted() {
    u8 state = no_best_fit.load(std::memory_order_acquire);
    if (state == flag_unknown) {
        char bytes[max_ansi_char];
        BOOL used_default = FALSE;
        const u8 probed = to_ansi(WC_NO_BEST_FIT_CHARS, L"A", bytes, &used_default) > 0
                              ? flag_accepted
                              : flag_refused;
        if (no_best_fit.compare_exchange_strong(state, probed, std::memory_order_acq_rel))
            state = probed;
    }
    return state == flag_accepted;
}

}  // namespace

u32 ansi_char_length(u8 lead) { return IsDBCSLeadByteEx(CP_ACP, lead) ? 2 : 1; }

u32 ansi_char_decode(const char* ch, u32 length) {
    wchar_t unit;
    return MultiByteToWideChar(CP_ACP, 0, ch, int(length), &unit, 1) == 1 ? u32(unit) : str::bad_cp;
}

// Without the no-best-fit flag a plain conversion may stand in a look-alike (best fit) for a
// character the code page lacks; such a result does not convert back to the same unit.
u32 ansi_char_encode(char16_t unit, char out[max_ansi_char]) {
    const wchar_t* text = wide(&unit);
    BOOL used_default = FALSE;
    if (no_best_fit_accepted()) {
        const int count = to_ansi(WC_NO_BEST_FIT_CHARS, text, out, &used_default);
        return count <= 0 || used_default ? 0 : u32(count);
    }
    const int count = to_ansi(0, text, out, &used_default);
    if (count <= 0 || used_default) return 0;
    if (count == 1 && u8(out[0]) == unit) return 1;
    wchar_t back;
    return MultiByteToWideChar(CP_ACP, 0, out, 1, &back, 1) == 1 && back == *text ? u32(count) : 0;
}

}  // namespace codepage
