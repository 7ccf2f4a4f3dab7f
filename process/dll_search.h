// Keeps DLLs planted beside the executable (a download folder) from being loaded: the first
// thing the launcher does.
#pragma once

// Restricts the DLL search to the system folder, where the system can; in any case takes the
// current directory out of the search.
void restrict_dll_search();
