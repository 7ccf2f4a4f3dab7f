#include "base/registry_win32.h"

#include "base/win32/boundary.h"

void registry_read_text(HKEY root, const char16_t* key, const char16_t* value, char16_t* buffer,
                        u32 capacity) {
    if (capacity == 0) return;
    buffer[0] = 0;
    if (root == nullptr) return;
    HKEY opened = root;
    if (key != nullptr && RegOpenKeyExW(root, wide(key), 0, KEY_QUERY_VALUE, &opened) != 0) return;
    DWORD type = 0;
    // One unit is held back because stored registry strings may lack their terminator.
    DWORD bytes = (capacity - 1) * sizeof(char16_t);
    const LONG status = RegQueryValueExW(opened, wide(value), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &bytes);
    const u32 units = bytes / sizeof(char16_t);
    buffer[status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? units : 0] = 0;
    if (opened != root) RegCloseKey(opened);
}
