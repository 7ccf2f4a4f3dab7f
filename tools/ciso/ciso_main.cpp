// The ciso command's dispatch: "ciso COMMAND [arguments]", "ciso --help", "ciso --version", and
// for every command its own "--help" and the checks of its argument count.
#include "tools/ciso/ciso_main.h"

#include "base/format.h"
#include "image/ciso_reader.h"

namespace {

// In the order "ciso --help" lists them.
const CisoCommand* const commands[] = {
    &ciso_pack_command,    &ciso_bundle_command, &ciso_info_command,   &ciso_list_command,
    &ciso_extract_command, &ciso_unpack_command, &ciso_verify_command,
};

// Decoded blocks a container reader keeps. list walks the tree folder by folder, and an image
// lays the folders' files out in another order: with the launcher's six blocks nearly every
// return to a folder decodes its block again; 32 blocks hold such a walk's working set (128 MiB
// at the largest block size). extract and verify plan their reads instead.
constexpr u32 tool_cache_nodes = 32;
// Memory for an extraction's or verification's blocks decoded ahead: 16 workers with their
// codecs and 160 blocks decoded or kept at the largest block size.
constexpr u64 tool_plan_memory = u64(768) << 20;

constexpr char version_text[] = "ciso " KV_VERSION "\n";
constexpr char program_usage[] = "usage: ciso COMMAND [ARGUMENTS]\n";

std::string program_help() {
    std::string text = program_usage;
    text +=
        "\nMakes and inspects compact image containers and the launchers that carry them.\n\n"
        "Commands:\n";
    for (const CisoCommand* command : commands) {
        char line[128];
        format_into(line, sizeof line, "  %-9s%s\n", command->name, command->summary);
        text += line;
    }
    text +=
        "\nOptions:\n"
        "  -h, --help     show this help, or a command's with 'ciso COMMAND --help'\n"
        "  --version      show the version\n"
        "\nExit status: 0 success, 1 failure, 2 wrong usage.\n"
        "The manual: 'man ciso' (docs/ciso.md in the sources).\n";
    return text;
}

const CisoCommand* find_command(std::u16string_view name) {
    for (const CisoCommand* command : commands)
        if (utf16(command->name) == name) return command;
    return nullptr;
}

// The command's console, remembering the first write to standard output that failed: output
// that did not arrive (a full disk, a closed pipe) fails the command.
class WatchedConsole final : public CisoConsole {
public:
    explicit WatchedConsole(CisoConsole& inner) : inner_(inner) {}
    err_t write(CisoStream stream, std::string_view text) override {
        const err_t error = inner_.write(stream, text);
        if (stream == CisoStream::out && out_error == err::success) out_error = error;
        return error;
    }
    bool is_terminal(CisoStream stream) override { return inner_.is_terminal(stream); }

    err_t out_error = err::success;

private:
    CisoConsole& inner_;
};

bool is_help(std::u16string_view arg) { return arg == u"--help" || arg == u"-h"; }

int program_usage_error(CisoConsole& console, const std::string& problem) {
    console.write(CisoStream::err,
                  "ciso: " + problem + "\n" + program_usage + "Try 'ciso --help'.\n");
    return exit_usage;
}

int run_command(CisoConsole& console, const CisoCommand& command, const std::u16string* args,
                u32 count) {
    for (u32 i = 0; i < count && args[i] != u"--"; ++i) {
        if (is_help(args[i])) {
            console.write(CisoStream::out,
                          std::string("usage: ") + command.usage + "\n\n" + command.help);
            return exit_success;
        }
    }
    CisoContext context{console, command};
    CisoArgs parsed;
    const std::string problem =
        ciso_parse_args(command.options, command.option_count, args, count, &parsed);
    if (!problem.empty()) return context.usage(problem);
    if (parsed.positional.size() < command.min_positional) return context.usage("missing argument");
    if (parsed.positional.size() > command.max_positional)
        return context.usage("unexpected argument '" +
                             utf8(parsed.positional[command.max_positional]) + "'");
    return command.run(context, parsed);
}

int dispatch(CisoConsole& console, const std::u16string* args, u32 count) {
    if (count < 2) return program_usage_error(console, "no command given");
    const std::u16string_view first = args[1];
    if (is_help(first)) {
        console.write(CisoStream::out, program_help());
        return exit_success;
    }
    if (first == u"--version") {
        console.write(CisoStream::out, version_text);
        return exit_success;
    }
    ciso_set_cache_nodes(tool_cache_nodes);
    ciso_set_plan_memory(tool_plan_memory);
    const CisoCommand* command = find_command(first);
    if (command == nullptr)
        return program_usage_error(console, "unknown command '" + utf8(first) + "'");
    return run_command(console, *command, args + 2, count - 2);
}

}  // namespace

int ciso_main(CisoConsole& console, const std::u16string* args, u32 count) {
    WatchedConsole watched(console);
    const int code = dispatch(watched, args, count);
    if (watched.out_error == err::success) return code;
    std::string line = "ciso: ";
    if (count >= 2 && find_command(args[1]) != nullptr) line += utf8(args[1]) + ": ";
    console.write(CisoStream::err, line + "standard output: cannot write " +
                                       error_message(watched.out_error) + "\n");
    return code == exit_success ? exit_failure : code;
}
