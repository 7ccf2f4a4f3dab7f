// The ciso command: its table of commands and the entry every platform's main calls.
#pragma once

#include <string>

#include "base/types.h"
#include "tools/ciso/args.h"
#include "tools/ciso/cli.h"

struct CisoCommand {
    const char* name;
    const char* summary;  // one line for "ciso --help"
    const char* usage;    // "ciso pack INPUT -o OUT.ciso [options]"
    const char* help;     // the rest of "ciso COMMAND --help": arguments and options with defaults
    const CisoOption* options;
    u32 option_count;
    u32 min_positional;
    u32 max_positional;
    int (*run)(CisoContext& context, const CisoArgs& args);
};

extern const CisoCommand ciso_pack_command;
extern const CisoCommand ciso_bundle_command;
extern const CisoCommand ciso_info_command;
extern const CisoCommand ciso_list_command;
extern const CisoCommand ciso_extract_command;
extern const CisoCommand ciso_unpack_command;
extern const CisoCommand ciso_verify_command;

// args[0] is the program's name. Returns the exit code.
int ciso_main(CisoConsole& console, const std::u16string* args, u32 count);
