// What every ciso command shares: where its output goes, its one-line errors and usage errors,
// its exit codes, and the text conversions between arguments (UTF-16) and output (UTF-8).
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/types.h"
#include "tools/ciso/console.h"

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// The command's streams: the process's own, or a test's buffers.
class CisoConsole {
public:
    // The error of a write that fails.
    virtual err_t write(CisoStream stream, std::string_view text) = 0;
    virtual bool is_terminal(CisoStream stream) = 0;

protected:
    ~CisoConsole() = default;
};

// The process's standard output and standard error.
class CisoProcessConsole final : public CisoConsole {
public:
    err_t write(CisoStream stream, std::string_view text) override;
    bool is_terminal(CisoStream stream) override;
};

struct CisoCommand;

// One run of one command.
struct CisoContext {
    CisoConsole& console;
    const CisoCommand& command;

    void print(std::string_view text) { console.write(CisoStream::out, text); }
    // "ciso: <command>: <what>: <failed> (error <code>, <meaning>)<at>" on standard error, such
    // as "ciso: verify: setup.exe: the image is damaged (error 11, bad format) at block 17";
    // exit_failure.
    int fail(std::string_view what, std::string_view failed, err_t error, std::string_view at = {});
    // The same with a message of the tool's own.
    int fail(std::string_view what, std::string_view message);
    // The same line for something the user must know that does not fail the command.
    void warn(std::string_view what, std::string_view message);
    // The problem, the command's usage line and "Try 'ciso COMMAND --help'."; exit_usage.
    int usage(std::string_view problem);
};

// "(error 5, access denied)".
std::string error_message(err_t error);

std::string utf8(std::u16string_view text);
std::u16string utf16(std::string_view text);

// part * scale / whole, exact while part * scale fits in 64 bits (both are shifted down until it
// does); 0 for a whole of 0.
u64 scaled_share(u64 part, u64 whole, u64 scale);
// "70.4%": part of whole in percent with one decimal, rounded down.
std::string percent_text(u64 part, u64 whole);

// "1 file", "2 files".
std::string count_text(u64 n, const char* one, const char* many);

// Two lower-case hexadecimal digits per byte.
std::string hex_text(const u8* bytes, u32 length);

// "1.5 MiB", "512 bytes": binary units, one decimal.
std::string human_size(u64 bytes);
