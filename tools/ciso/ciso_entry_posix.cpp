// The ciso command on POSIX: arguments arrive as UTF-8 bytes.
#include <vector>

#include "tools/ciso/ciso_main.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf16(argv[i]));
    CisoProcessConsole console;
    return ciso_main(console, args.data(), u32(args.size()));
}
