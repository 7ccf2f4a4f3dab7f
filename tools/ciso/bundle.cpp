// ciso bundle: a launcher stub configured with the launcher's settings and carrying the
// container of INPUT, packed as pack packs it: a setup program ready to be signed.
#include <iterator>
#include <vector>

#include "base/file_ops.h"
#include "base/process_facts.h"
#include "image/host_layout.h"
#include "image/pe_headers.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/install_rules.h"
#include "tools/ciso/joined.h"
#include "tools/ciso/pack.h"
#include "tools/ciso/setup_resources.h"
#include "tools/ciso/stub_file.h"
#include "tools/ciso/translation_script.h"
#include "tools/pe/launcher_stub.h"

namespace {

// The options that bundle adds to those of pack. The names are repeated as strings where run and
// its helpers ask for them, so a renamed entry must be changed there as well. The 0 means that
// none of them has a short letter.
constexpr CisoOption bundle_only_options[] = {
    {"stub", 0, true},
    {"run-exe", 0, true},
    {"verify-media", 0, false},
    {"use-stderr", 0, false},
    {"require-administrator", 0, false},
    {"wait-all", 0, false},
    {"usertext", 0, true},
    {"icon", 0, true},
    {"version-info", 0, true},
    {"execution-level", 0, true},
};
// Joined at compile time into one table, which lets the parser accept both sets while
// pack_read_options reads its own part from the same CisoArgs.
constexpr auto options = joined_table(pack_options, bundle_only_options);

constexpr char help_head[] =
    "Bundles INPUT (as for pack: a disc image, a container, or on Linux a folder) into a copy\n"
    "of the launcher stub: the launcher's settings are written as its resources and the\n"
    "container is appended, so that SETUP.exe extracts the disc into a fresh temporary folder\n"
    "and starts its installer from there, in the caller's current folder, and returns the\n"
    "installer's exit code (99 when the launcher itself fails). Sign SETUP.exe afterwards: a\n"
    "signature of the stub cannot survive, and one made before bundling would not cover the\n"
    "container.\n"
    "\n"
    "Nothing is written, whatever --force says, when the program could not work: a stub that\n"
    "is no launcher or whose alignments would keep the launcher from finding its container,\n"
    "an installer that is no file in the image's root, a translation script that is not\n"
    "UTF-8 or writes errors when run, or paths of the image that the launcher cannot install\n"
    "(names Windows cannot create, names of one folder that differ only in case, more than 49\n"
    "levels deep); each is named on standard error.\n"
    "\n"
    "Options:\n"
    "  --stub LAUNCHER.exe    the launcher stub (default: launcher.exe beside the tool, else\n"
    "                         share/ciso/launcher.exe beside the tool's bin folder)\n"
    "  -o, --output SETUP.exe the program to write (required); written under a temporary\n"
    "                         name beside it and renamed into place once complete; with\n"
    "                         --split the parts beside it hold the blocks, SETUP.exe the index\n"
    "  --run-exe NAME         the installer: a file in the image's root, in printable ASCII\n"
    "                         (default: autorun.exe)\n"
    "  --verify-media         verify every block before extracting\n"
    "  --use-stderr           diagnostics on standard error\n"
    "  --require-administrator  refuse to run without administrator rights\n"
    "  --wait-all             wait for every program the installer starts before removing\n"
    "                         its files (for installers that start another and return)\n"
    "  --usertext SCRIPT      a translation script of the user texts (UTF-8), run once to\n"
    "                         check it and packed into the launcher\n"
    "  --icon FILE.ico        the program's icon: every image of the file, in place of the\n"
    "                         stub's icons\n"
    "  --version-info KEY=VALUE  a text of the version resource (repeatable): ProductName,\n"
    "                         ProductVersion, FileVersion, CompanyName, FileDescription,\n"
    "                         LegalCopyright, OriginalFilename; the versions are up to four\n"
    "                         numbers (1.2.3.4). Replaces the stub's version resource\n"
    "  --execution-level LEVEL  asInvoker, highestAvailable or requireAdministrator: the\n"
    "                         rights Windows asks for, written into the stub's manifest\n"
    "                         (default: the stub's, asInvoker)\n"
    "  -f, --force            replace SETUP.exe when it exists, and drop a container or other\n"
    "                         data the stub carries behind its sections (default: refuse)\n";
constexpr auto help = joined_text(help_head, pack_options_help);

// The installer the launcher runs when RUN_EXE is not set.
constexpr char default_run_exe[] = "autorun.exe";

// RUN_EXE joins the launcher's temporary folder: one plain file name in printable ASCII.
std::string run_exe_problem(const std::u16string& name) {
    // The checks go from the general to the particular, and the first problem found is returned;
    // an empty string means that the name can be used.
    const std::string shown = "'" + utf8(name) + "'";
    if (name.empty()) return "run-exe needs the name of the installer";
    for (char16_t unit : name)
        if (unit < 0x20 || unit > 0x7E)
            return "run-exe must be a file name in printable ASCII, not " + shown;
    // The separators and the colon would let the name lead out of the temporary folder, to another
    // folder or drive, and "." and ".." name folders themselves.
    if (name.find_first_of(u"/\\:") != name.npos || name == u"." || name == u"..")
        return "run-exe must name a file in the image's root, without a folder, not " + shown;
    // Names that pass so far may still be impossible to install, so the rules for installed file
    // names are applied as well.
    if (std::string why = install_name_problem(utf8(name)); !why.empty())
        return "run-exe " + shown + ": " + why;
    return {};
}

// A reader places a container only in an executable whose alignments keep to its rule: the
// launcher made from any other stub would not find its own.
std::string alignment_problem(const std::vector<u8>& stub) {
    PeHeaders headers;
    if (!pe_headers_read(stub.data(), stub.size(), &headers) || pe_alignments_valid(headers))
        return {};
    return "file alignment " + std::to_string(headers.file_alignment) + " and section alignment " +
           std::to_string(headers.section_alignment) +
           ": the launcher finds its container only in a program whose alignments are powers of "
           "two from " +
           std::to_string(pe::min_alignment) + " to " + std::to_string(pe::max_alignment);
}

// Shows what the script wrote as warnings first and then fails with the problem itself, so that
// the summary comes after its details.
int script_failure(CisoContext& context, const std::string& what, const ScriptCheck& check) {
    for (const std::string& line : check.output) context.warn(what, line);
    return context.fail(what, check.problem);
}

// The stub named, or the one installed with the tool.
std::u16string stub_path(const CisoArgs& args) {
    // A stub named by the user is taken without looking whether it exists; the read in run reports
    // it if it does not.
    if (auto named = args.value("stub")) return *named;
    std::u16string beside = beside_tool_stub_path(exe_directory());
    bool is_directory = false;
    // A folder that happens to have the stub's name is passed over, and the search goes on to the
    // installed location.
    if (path_stat(beside.c_str(), &is_directory) == err::success && !is_directory) return beside;
    // Returned without a check, so run can still meet a missing file here and words its message
    // for that case.
    return installed_stub_path(exe_directory());
}

// Turns the two errors a user can act on into advice and reports the rest with their code.
// invalid_parameter is blamed on the script's size only when a script was given, since without one
// that message would mislead.
int configure_failure(CisoContext& context, const std::string& stub, err_t error, bool has_script) {
    if (error == err::more_data)
        return context.fail(stub,
                            "the stub already carries a container or other data behind its "
                            "sections (use --force to drop it)");
    if (error == err::invalid_parameter && has_script)
        return context.fail("translation script", "too large for the launcher (2 GiB or more)");
    return context.fail(stub, "cannot configure", error);
}

int run(CisoContext& context, const CisoArgs& args) {
    PackPlan plan;
    if (std::string problem = pack_read_options(args, "SETUP.exe", &plan); !problem.empty())
        return context.usage(problem);
    // Once SETUP.exe is signed, only SHA-256 block hashes vouch for the parts beside it.
    if (plan.write_options.part_size != 0 && plan.write_options.hash_kind != ciso_hash_sha256)
        context.warn("",
                     "parts without SHA-256 hashes are refused once SETUP.exe is signed "
                     "(sign it only with --hash sha256)");
    const auto run_exe = args.value("run-exe");
    if (run_exe)
        if (std::string problem = run_exe_problem(*run_exe); !problem.empty())
            return context.usage(problem);
    const std::u16string stub = stub_path(args);
    if (stub.empty()) return context.usage("no stub given (--stub LAUNCHER.exe)");
    const std::string what_stub = utf8(stub);

    std::vector<u8> stub_bytes;
    if (err_t e = stub_file_read(stub, &stub_bytes)) {
        if (!args.has("stub") && (e == err::file_not_found || e == err::path_not_found))
            return context.fail(what_stub,
                                "no launcher stub installed there (name one with --stub)");
        return context.fail(what_stub, "cannot read", e);
    }
    if (std::string problem = alignment_problem(stub_bytes); !problem.empty())
        return context.fail(what_stub, problem);
    if (!launcher_stub_is_launcher(stub_bytes.data(), u32(stub_bytes.size())))
        return context.fail(what_stub,
                            "not a launcher stub (a 32-bit Windows program with the launcher's "
                            "message texts): name the launcher.exe of a ciso build");
    SetupResources resources;
    if (int code = setup_resources_read(context, args, what_stub, stub_bytes, &resources))
        return code;
    std::vector<u8> script;
    const auto script_path = args.value("usertext");
    if (script_path) {
        if (err_t e = stub_file_read(*script_path, &script))
            return context.fail(utf8(*script_path), "cannot read", e);
        if (ScriptCheck check = translation_script_check(script); !check.problem.empty())
            return script_failure(context, utf8(*script_path), check);
    }

    const std::u16string run_exe_text = run_exe.value_or(u"");
    LauncherSettings settings;
    settings.run_exe = run_exe_text.c_str();
    settings.use_stderr = args.has("use-stderr");
    settings.require_administrator = args.has("require-administrator");
    settings.verify_media = args.has("verify-media");
    settings.wait_all = args.has("wait-all");
    settings.translation_script = script.data();
    settings.translation_script_size = u32(script.size());
    settings.vendor = resources.vendor();
    PeWriteOptions write_options;
    write_options.drop_overlay = plan.force;
    kv_mp_c pool;
    LauncherStub configured{};
    if (err_t e = launcher_stub_configure(stub_bytes.data(), u32(stub_bytes.size()), settings,
                                          write_options, pool, &configured))
        return configure_failure(context, what_stub, e, script_path.has_value());
    if (configured.signature_dropped)
        context.warn("", "the stub's signature was dropped; sign " + utf8(plan.output) + " again");
    if (configured.overlay_dropped)
        context.warn(what_stub, "the data behind the stub's sections was dropped (--force)");

    plan.stub = stub;
    plan.must_install = true;
    plan.run_exe = run_exe ? utf8(*run_exe) : default_run_exe;
    plan.pe_checksum_at = configured.checksum_at;
    plan.write_options.host = CisoHostKind::executable;
    plan.write_options.stub = configured.bytes;
    plan.write_options.stub_size = configured.size;
    return pack_write(context, args, plan);
}

}  // namespace

// Connects the command's name and help with run, the only function other code reaches here. The
// help and option pointers refer to constexpr arrays of this namespace, so they stay valid for the
// whole program.
const CisoCommand ciso_bundle_command{
    "bundle",
    "bundle a disc image into the launcher stub: a ready setup program",
    "ciso bundle [--stub LAUNCHER.exe] INPUT -o SETUP.exe [options]",
    help.data(),
    options.data(),
    u32(options.size()),
    1,
    1,
    run,
};
