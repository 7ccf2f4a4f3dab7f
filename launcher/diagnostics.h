// Diagnostic output: short lines for whoever runs the launcher from a console or a script, on
// standard error and only when the option use_stderr is on; and the text sinks of the standard
// handles, which the user-text table also takes as the output of its scripts.
#pragma once

#include "base/file_ops.h"
#include "base/types.h"
#include "usertext/ut_out.h"

// Writes to the process's standard output handle as the system reports it at each call. Text
// is converted to the ANSI code page; a line end is "\r\n". With no handle nothing is written.
class UtOutStdout final : public UtOut {
public:
    int Write(const char16_t* text, bool line_end) override;
};

// The same on the standard error handle.
class UtOutStderr final : public UtOut {
public:
    int Write(const char16_t* text, bool line_end) override;
};

// Writes nothing.
class UtOutNul final : public UtOut {
public:
    int Write(const char16_t* text, bool line_end) override;
};

// The process's one instance of each sink, in this order, set up during static initialisation
// (before that, null).
inline constexpr u32 ut_out_stdout = 0;
inline constexpr u32 ut_out_stderr = 1;
inline constexpr u32 ut_out_nul = 2;
inline constexpr u32 ut_out_count = 3;
UtOut* UtOutInstance(u32 index);

// Whether diagnostics reach standard error: false until the launcher reads its option.
extern bool use_stderr;

// Writes text line by line to the standard error instance when use_stderr is on.
void DiagnosticWrite(const char16_t* text);
// Formats a diagnostic (also when use_stderr is off) and hands it to DiagnosticWrite.
void Diagnose(const char16_t* format, ...);

// Tests only: the standard output or standard error sink writes to handle instead of the
// system's handle; handle_none gives the system's handle back.
void UtOutTestRedirect(u32 index, kv_handle_t handle);
