// The boundary between this system's types and the Win32 API's, for the win32 platform files.
// Wide text is char16_t here and wchar_t there: both are UTF-16 units on Windows, so a text
// passes as it is. A handle is a kv_handle_t here and a HANDLE there, the same bits. Entry points
// that older systems lack are looked up by name and arrive typed, or null.
#pragma once

#include <windows.h>

#include <string>
#include <type_traits>

#include "base/file_ops.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t) && alignof(wchar_t) == alignof(char16_t));

inline wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* wide(std::u16string& text) { return wide(text.data()); }
inline const wchar_t* wide(const std::u16string& text) { return wide(text.c_str()); }

inline char16_t* utf16(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }
inline const char16_t* utf16(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}
// An argument vector, as wmain receives it.
inline const char16_t* const* utf16(const wchar_t* const* texts) {
    return reinterpret_cast<const char16_t* const*>(texts);
}

// INVALID_HANDLE_VALUE and handle_invalid are the same all-ones bits.
inline HANDLE native(kv_handle_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline kv_handle_t handle_of(HANDLE handle) { return reinterpret_cast<kv_handle_t>(handle); }

// The entry point `name` (or an ordinal through MAKEINTRESOURCEA) of a loaded module as a Fn,
// null when the module or the entry point is missing.
template <class Fn>
Fn system_entry(HMODULE module, const char* name) {
    static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);
    const FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    // Through void(*)(), the type GCC lets any function pointer pass.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(found));
}

// The same in a module the process has loaded already, by its name ("kernel32", "ntdll").
template <class Fn>
Fn system_entry(const wchar_t* module, const char* name) {
    return system_entry<Fn>(GetModuleHandleW(module), name);
}
