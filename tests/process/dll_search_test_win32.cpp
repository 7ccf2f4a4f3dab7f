// A DLL planted beside the executable is loaded by its bare name until restrict_dll_search runs,
// and never after. The restriction holds for the rest of this test process, as it does for the
// launcher; nothing the later tests do loads a DLL from beside the executable.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "base/process_facts.h"
#include "base/win32/boundary.h"
#include "process/dll_search.h"

namespace {

constexpr wchar_t planted_name[] = L"kv_planted.dll";
constexpr wchar_t loaded_variable[] = L"PLANTED_DLL_LOADED";

std::filesystem::path built_dll() {
    std::filesystem::path path(KV_PLANTED_DLL);
    return path.native()[0] == L'/' ? std::filesystem::path(L"Z:" + path.native()) : path;
}

bool planted_dll_ran() { return GetEnvironmentVariableW(loaded_variable, nullptr, 0) != 0; }

// Loads the planted DLL by its bare name; true when it was our copy that ran.
bool loads_planted_copy() {
    SetEnvironmentVariableW(loaded_variable, nullptr);
    const HMODULE module = LoadLibraryW(planted_name);
    const bool ran = planted_dll_ran();
    if (module != nullptr) FreeLibrary(module);
    EXPECT_EQ(GetModuleHandleW(planted_name), nullptr);
    SetEnvironmentVariableW(loaded_variable, nullptr);
    return module != nullptr && ran;
}

TEST(DllSearch, APlantedDllBesideTheExecutableIsNotLoaded) {
    const std::filesystem::path planted =
        std::filesystem::path(wide(exe_directory())) / planted_name;
    ASSERT_TRUE(CopyFileW(built_dll().c_str(), planted.c_str(), FALSE)) << built_dll();

    EXPECT_TRUE(loads_planted_copy()) << "the system does not load DLLs from beside the program";
    restrict_dll_search();
    EXPECT_FALSE(loads_planted_copy());
    // The restriction leaves the system's own DLLs loadable by name.
    const HMODULE system_dll = LoadLibraryW(L"version.dll");
    EXPECT_NE(system_dll, nullptr);
    if (system_dll != nullptr) FreeLibrary(system_dll);

    DeleteFileW(planted.c_str());
}

}  // namespace
