// Running scripts in tests: a parser whose output is recorded, and the rows of the script
// tables.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/str.h"
#include "scf/scf_parser.h"

// Every out() text followed by "|", so that separate writes and empty ones stay visible; every
// err() text as it is.
class RecordingOutput final : public scf_parser_output_i {
public:
    void out(const char16_t* text) override {
        out_text += text;
        out_text += u'|';
    }
    void err(const char16_t* text) override { err_text += text; }

    std::u16string out_text;
    std::u16string err_text;
};

inline std::u16string widen(const std::string& utf8) {
    std::u16string wide(str::convert(nullptr, 0, utf8.c_str(), u32(utf8.size())), u'\0');
    str::convert(wide.data(), u32(wide.size()) + 1, utf8.c_str(), u32(utf8.size()));
    return wide;
}

inline std::string narrow(const std::u16string& wide) {
    std::string utf8(str::convert(nullptr, 0, wide.c_str(), u32(wide.size())), '\0');
    str::convert(utf8.data(), u32(utf8.size()) + 1, wide.c_str(), u32(wide.size()));
    return utf8;
}

// A script, what it writes to out (each write followed by "|") and to err, and its exit code.
struct ScriptCase {
    const char* script;
    const char* out;
    const char* err;
    i32 exit;
};

struct ScriptResult {
    std::string out;
    std::string err;
    i32 exit;
};

inline ScriptResult run_script(const std::u16string& script) {
    RecordingOutput output;
    scf_parser_i* parser = ScfNewParser(&output, nullptr);
    const i32 exit = parser->run_text(script.c_str(), u32(script.size()));
    parser->release();
    return {narrow(output.out_text), narrow(output.err_text), exit};
}

inline void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.script; }

// The tables of scripts; its test runs each row in a fresh parser.
class ScriptTable : public testing::TestWithParam<ScriptCase> {};
