// The system's resource lookup upper-cases string names and types before it compares them, and
// resource compilers store them in upper case, so any case finds them.
#include <windows.h>

#include "base/win32/boundary.h"
#include "launcher/resources.h"

ResourceData FindResourceData(const char16_t* type, const char16_t* name) {
    if (type == nullptr || name == nullptr) return {nullptr, 0};
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, wide(name), wide(type));
    if (found == nullptr) return {nullptr, 0};
    const DWORD size = SizeofResource(self, found);
    HGLOBAL loaded = LoadResource(self, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) return {nullptr, 0};
    return {static_cast<const u8*>(data), u32(size)};
}
