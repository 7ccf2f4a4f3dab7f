// The process-wide instances of the standard commands and the order they are registered in.
// They have no state and are constant-initialised, so they exist before any static initialiser
// of the program runs and can be shared by parsers on any thread.
#include "scf/scf_commands.h"

#include <iterator>

#include "scf/scf_parser.h"

namespace {

// constinit turns an instance that would need run-time construction into a compile error. The
// objects are not const because execute is a non-const method.
constinit ScfExitKey exit_key;
constinit ScfOutKey out_key;
constinit ScfErrKey err_key;
constinit ScfParseKey parse_key;
constinit ScfSetKey set_key;
constinit ScfGetKey get_key;
constinit ScfIfKey if_key;
constinit ScfWhileKey while_key;
constinit ScfNotKey not_key;
constinit ScfLenKey len_key;
constinit ScfCmpKey cmp_key;
constinit ScfAsciiCmpiKey ascii_cmpi_key;
constinit ScfGlobKey glob_key;
constinit ScfAsciiGlobiKey ascii_globi_key;
constinit ScfAsciiUpperKey ascii_upper_key;
constinit ScfAsciiLowerKey ascii_lower_key;
constinit ScfAsciiUpper1Key ascii_upper1_key;
constinit ScfAsciiLower1Key ascii_lower1_key;
constinit ScfEqKey eq_key;
constinit ScfNeqKey neq_key;
constinit ScfGtKey gt_key;
constinit ScfGteKey gte_key;
constinit ScfLtKey lt_key;
constinit ScfLteKey lte_key;
constinit ScfAddKey add_key;
constinit ScfSubKey sub_key;
constinit ScfMulKey mul_key;
// Division and remainder hand true to their ScfEvalKey base, which turns on the checks for a zero
// divisor and for overflow before apply runs.
constinit ScfDivKey div_key;
constinit ScfModKey mod_key;
constinit ScfAndKey and_key;
constinit ScfOrKey or_key;

struct StandardKey {
    const char16_t* name;
    scf_key_i* key;
};

constexpr StandardKey standard_keys[] = {
    {u"exit", &exit_key},
    {u"out", &out_key},
    {u"err", &err_key},
    {u"parse", &parse_key},
    {u"set", &set_key},
    {u"get", &get_key},
    {u"if", &if_key},
    {u"while", &while_key},
    {u"!", &not_key},
    {u"len", &len_key},
    {u"cmp", &cmp_key},
    {u"asciicmpi", &ascii_cmpi_key},
    {u"glob", &glob_key},
    {u"asciiglobi", &ascii_globi_key},
    {u"asciiupper", &ascii_upper_key},
    {u"asciilower", &ascii_lower_key},
    {u"asciiupper1", &ascii_upper1_key},
    {u"asciilower1", &ascii_lower1_key},
    {u"=", &eq_key},
    {u"!=", &neq_key},
    {u"<>", &neq_key},
    {u">", &gt_key},
    {u">=", &gte_key},
    {u"<", &lt_key},
    {u"<=", &lte_key},
    {u"+", &add_key},
    {u"-", &sub_key},
    {u"*", &mul_key},
    {u"/", &div_key},
    {u"%", &mod_key},
    {u"&&", &and_key},
    {u"||", &or_key},
};
// A new command needs the constant raised with it: ScfNewParser compares the registered count with
// this constant and gives up the parser when they differ.
static_assert(std::size(standard_keys) == scf_standard_key_count);

}  // namespace

void scf_add_standard_keys(ScfParserImp& parser) {
    for (const StandardKey& entry : standard_keys) parser.add_key(entry.name, entry.key);
}
