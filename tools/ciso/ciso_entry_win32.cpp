// The ciso command on Windows: wmain receives the arguments as UTF-16 (-municode).
#include <vector>

#include "base/win32/boundary.h"
#include "tools/ciso/ciso_main.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(utf16(argv[i]));
    CisoProcessConsole console;
    return ciso_main(console, args.data(), u32(args.size()));
}
