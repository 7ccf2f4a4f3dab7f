// version-probe PROGRAM: what Windows shows of PROGRAM's resources, one fact a line in UTF-8:
//   file version: A.B.C.D           (the fixed part, through VerQueryValueW "\")
//   product version: A.B.C.D
//   KEY: VALUE                      (each string of the 040904B0 table the program holds)
//   icon WxH: loaded                (LoadImageW of the icon group 1 at 16 and 32 pixels)
// Exits with 1 when the program has no version resource; icons are reported when they load.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/handle_write_win32.h"

namespace {

constexpr const wchar_t* keys[] = {L"ProductName",     L"ProductVersion",  L"FileVersion",
                                   L"CompanyName",     L"FileDescription", L"LegalCopyright",
                                   L"OriginalFilename"};
constexpr int icon_sizes[] = {16, 32};
constexpr int usage_exit_code = 125;

void print(const std::string& line) { write_all(GetStdHandle(STD_OUTPUT_HANDLE), line + "\n"); }

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size_t(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string version_text(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

bool print_version(const wchar_t* program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    if (size == 0) return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(program, 0, size, block.data())) return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    print("file version: " + version_text(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    print("product version: " + version_text(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    for (const wchar_t* key : keys) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        if (VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0)
            print(utf8(key) + ": " + utf8(static_cast<const wchar_t*>(value)));
    }
    return true;
}

void print_icons(const wchar_t* program) {
    HMODULE module =
        LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return;
    for (int size : icon_sizes) {
        HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
        if (icon == nullptr) continue;
        print("icon " + std::to_string(size) + "x" + std::to_string(size) + ": loaded");
        DestroyIcon(static_cast<HICON>(icon));
    }
    FreeLibrary(module);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        write_all(GetStdHandle(STD_ERROR_HANDLE), "usage: version-probe PROGRAM\n");
        return usage_exit_code;
    }
    const bool version = print_version(argv[1]);
    print_icons(argv[1]);
    return version ? 0 : 1;
}
