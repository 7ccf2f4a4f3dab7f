// A DLL that records in its process's environment that it was loaded: PLANTED_DLL_LOADED=1.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableW(L"PLANTED_DLL_LOADED", L"1");
    return TRUE;
}
