// The interfaces of the script language: where a parser's output goes, what a command is, and
// the interpreter as commands and hosts see it. Texts are UTF-16; argument indexes count from 0,
// the command name.
#pragma once

#include "base/types.h"

// Receives what a parser writes. Texts are terminated.
class scf_parser_output_i {
public:
    virtual void out(const char16_t* text) = 0;
    virtual void err(const char16_t* text) = 0;

protected:
    ~scf_parser_output_i() = default;
};

class scf_parser_i;

// A command. It reads its words and writes its results through the parser; it keeps no state
// of its own between calls, so one object may serve every parser.
class scf_key_i {
public:
    virtual void execute(scf_parser_i& parser) = 0;

protected:
    ~scf_key_i() = default;
};

class scf_parser_i {
public:
    virtual void release() = 0;
    // Into the innermost capturing scope if any, else to the output object, else dropped.
    virtual void out(const char16_t* text) = 0;
    virtual void out_n(const char16_t* text, u32 n) = 0;
    virtual void outf(const char16_t* format, ...) = 0;
    // To the output object's err; never captured.
    virtual void err(const char16_t* text) = 0;
    virtual void errf(const char16_t* format, ...) = 0;
    // The name is not copied: it must outlive the parser.
    virtual void add_key(const char16_t* name, scf_key_i* key) = 0;
    // Whether the current command has min to max words, name included; otherwise reports it
    // and sets the exit status to -1.
    virtual bool check_args(u32 min, u32 max) = 0;
    virtual u32 arg_count() = 0;
    // Terminated; null out of range or for an empty word never stored.
    virtual const char16_t* arg(u32 i) = 0;
    // Not necessarily terminated; null out of range.
    virtual const char16_t* arg_raw(u32 i) = 0;
    virtual u32 arg_len(u32 i) = 0;
    virtual const char16_t* get_var(const char16_t* name) = 0;
    virtual void set_var(const char16_t* name, const char16_t* value) = 0;
    virtual void set_var_n(const char16_t* name, u32 name_length, const char16_t* value,
                           u32 value_length) = 0;
    // While the exit flag is set, parsing and execution stop.
    virtual void set_exit(i32 code) = 0;
    virtual bool get_exit(i32* code) = 0;
    // In the current scope; an exit status set inside ends the enclosing script too.
    virtual void parse_text(const char16_t* text, u32 length) = 0;
    // In a new scope; returns its exit code and clears the exit status.
    virtual i32 run_text(const char16_t* text, u32 length) = 0;

protected:
    ~scf_parser_i() = default;
};
