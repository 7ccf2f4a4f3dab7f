// The ciso command's argument parser: long options ("--level 6", "--level=6"), short ones
// ("-o OUT", "-oOUT", "-l"), "--" ending the options, and positional arguments anywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/types.h"

struct CisoOption {
    const char* name;  // the long name, without "--"
    char letter;       // the short name, or 0
    bool takes_value;
};

struct CisoArgs {
    std::vector<std::u16string> positional;
    // Options in the order given; a later one wins.
    std::vector<std::pair<const CisoOption*, std::u16string>> options;

    bool has(const char* name) const;
    // The last value given for the option.
    std::optional<std::u16string> value(const char* name) const;
};

// Empty on success; otherwise the problem ("unknown option '--x'", "option '-o' needs a value").
std::string ciso_parse_args(const CisoOption* options, u32 option_count, const std::u16string* args,
                            u32 arg_count, CisoArgs* out);

// A decimal count with an optional binary suffix among `suffixes` ("K", "M", "G": 2^10, 2^20,
// 2^30, either case; a trailing "iB" or "B" is also taken). Nothing on malformed text or
// overflow.
std::optional<u64> ciso_parse_size(const std::u16string& text, const char* suffixes);
