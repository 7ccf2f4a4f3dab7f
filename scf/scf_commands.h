// The standard commands of the script language. Each is a stateless class with one process-wide
// instance shared by every parser. Numbers and truth values are texts read with parse_value, so
// an unreadable word counts as 0; truth results are written as "1" or "0".
#pragma once

#include "base/types.h"
#include "scf/scf_interfaces.h"

class ScfParserImp;

class ScfExitKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfOutKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfErrKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfParseKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfSetKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfGetKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfIfKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfWhileKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfNotKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfLenKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfCmpKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfAsciiCmpiKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfGlobKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfAsciiGlobiKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfAsciiUpperKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfAsciiLowerKey final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfAsciiUpper1Key final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};
class ScfAsciiLower1Key final : public scf_key_i {
public:
    void execute(scf_parser_i& parser) override;
};

// `op a b`: writes "1" when apply holds for the values of a and b, else "0".
class ScfBoolKey : public scf_key_i {
public:
    void execute(scf_parser_i& parser) final;
    virtual bool apply(i64 a, i64 b) const = 0;
};
class ScfEqKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};
class ScfNeqKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};
class ScfGtKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};
class ScfGteKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};
class ScfLtKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};
class ScfLteKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};
class ScfAndKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};
class ScfOrKey final : public ScfBoolKey {
public:
    bool apply(i64 a, i64 b) const override;
};

// `op a b`: writes apply of the values of a and b as signed decimal. Division and remainder have
// no result for a divisor of 0 or for the most negative value by -1 (the quotient does not fit):
// those write an error and set the exit status to -1.
class ScfEvalKey : public scf_key_i {
public:
    void execute(scf_parser_i& parser) final;
    virtual i64 apply(i64 a, i64 b) const = 0;

protected:
    constexpr explicit ScfEvalKey(bool divides) : divides_(divides) {}

private:
    bool divides_;
};
class ScfAddKey final : public ScfEvalKey {
public:
    constexpr ScfAddKey() : ScfEvalKey(false) {}
    i64 apply(i64 a, i64 b) const override;
};
class ScfSubKey final : public ScfEvalKey {
public:
    constexpr ScfSubKey() : ScfEvalKey(false) {}
    i64 apply(i64 a, i64 b) const override;
};
class ScfMulKey final : public ScfEvalKey {
public:
    constexpr ScfMulKey() : ScfEvalKey(false) {}
    i64 apply(i64 a, i64 b) const override;
};
class ScfDivKey final : public ScfEvalKey {
public:
    constexpr ScfDivKey() : ScfEvalKey(true) {}
    i64 apply(i64 a, i64 b) const override;
};
class ScfModKey final : public ScfEvalKey {
public:
    constexpr ScfModKey() : ScfEvalKey(true) {}
    i64 apply(i64 a, i64 b) const override;
};

inline constexpr u32 scf_standard_key_count = 32;

// Registers the standard commands in their order: exit out err parse set get if while ! len cmp
// asciicmpi glob asciiglobi asciiupper asciilower asciiupper1 asciilower1 = != <> > >= < <= + - *
// / % && ||.
void scf_add_standard_keys(ScfParserImp& parser);
