// The parser object: creation with its environment and standard commands, output routing,
// command registration, argument checks and the exit status.
#include "scf/scf_parser.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

#include "base/format.h"
#include "base/owner.h"
#include "base/str.h"
#include "scf/scf_commands.h"

namespace {

// Gives free() the signature scf_memory_t wants; it must stay the counterpart of kv_heap_ma_c.
void heap_release(void* block) { std::free(block); }

}  // namespace

ScfParserImp::ScfParserImp(scf_parser_output_i* output, const ScfMemory& memory)
    : output_(output), memory_(memory) {}

ScfParserImp::~ScfParserImp() {
    // Words and variables go before the arrays that hold them. Command names and keys are not
    // owned and stay.
    pop_words(base_scope_, 0);
    if (base_scope_.words != nullptr) memory_.release(base_scope_.words);
    drop_variables(0);
    if (variables_ != nullptr) memory_.release(variables_);
    if (commands_ != nullptr) memory_.release(commands_);
}

void ScfParserImp::release() {
    const ScfMemory memory = memory_;
    this->~ScfParserImp();
    memory.release(this);
}

void* ScfParserImp::alloc(u64 bytes) {
    // Larger sizes are refused, not cut: 0x100000000 would otherwise become a request for 0 bytes.
    return bytes <= 0xFFFFFFFFu ? memory_.blocks->alloc(u32(bytes)) : nullptr;
}

void ScfParserImp::out(const char16_t* text) {
    // Scopes without a capture are passed over, so output from a nested scope still reaches the
    // substitution around it.
    for (ScfFrame* frame = scope_; frame != nullptr; frame = frame->link) {
        if (frame->capture != nullptr) {
            word_append(*frame->capture, text, str::len(text));
            return;
        }
    }
    if (output_ != nullptr) output_->out(str::or_empty(text));
}

void ScfParserImp::out_n(const char16_t* text, u32 n) {
    for (ScfFrame* frame = scope_; frame != nullptr; frame = frame->link) {
        if (frame->capture != nullptr) {
            word_append(*frame->capture, text, str::len_n(text, n));
            return;
        }
    }
    if (output_ == nullptr) return;
    kv_mp_c pool;
    // The output object expects terminated text, hence the copy; if it fails, the text is dropped.
    if (const char16_t* copy = str::dup(pool, text, n)) output_->out(copy);
}

void ScfParserImp::outf(const char16_t* format, ...) {
    kv_mp_c pool;
    va_list args;
    va_start(args, format);
    const char16_t* text = vformat_alloc(pool, format, args);
    va_end(args);
    // Going through out() lets formatted text be captured too.
    if (text != nullptr) out(text);
}

void ScfParserImp::err(const char16_t* text) {
    if (output_ != nullptr) output_->err(str::or_empty(text));
}

void ScfParserImp::errf(const char16_t* format, ...) {
    kv_heap_ma_c heap;
    va_list args;
    va_start(args, format);
    const heap_t<char16_t> text(vformat_alloc(heap, format, args));
    va_end(args);
    if (text == nullptr) return;
    err(text.get());
}

void ScfParserImp::fail(const char16_t* message) {
    err(message);
    set_exit(-1);
}

void ScfParserImp::add_key(const char16_t* name, scf_key_i* key) {
    // The capacity runs 0, 5, 11, 18. Equal names are not looked for, and a failed growth silently
    // drops the command.
    if (!reserve(commands_, command_count_, command_capacity_, 5)) return;
    commands_[command_count_++] = {name, key};
}

bool ScfParserImp::check_args(u32 min, u32 max) {
    // The count includes the command's name, so a command with one operand asks for 2.
    const u32 n = arg_count();
    if (n >= min && n <= max) return true;
    errf(n < min ? u"ERROR SCF: Too few arguments specified for %s command.\n"
                 : u"ERROR SCF: Too many arguments specified for %s command.\n",
         arg(0));
    set_exit(-1);
    return false;
}

void ScfParserImp::set_exit(i32 code) {
    // The flag, not the code, stops the script, so code 0 stops it as well.
    exit_flag_ = true;
    exit_code_ = code;
}

bool ScfParserImp::get_exit(i32* code) {
    // The code is stored even when the flag is not set.
    if (code != nullptr) *code = exit_code_;
    return exit_flag_;
}

scf_parser_i* ScfNewParser(scf_parser_output_i* output, const char16_t* const* environment,
                           const ScfMemory& memory) {
    void* block = memory.blocks->alloc(sizeof(ScfParserImp));
    if (block == nullptr) return nullptr;
    auto* parser = new (block) ScfParserImp(output, memory);
    for (const char16_t* const* entry = environment; entry != nullptr && *entry != nullptr;
         ++entry) {
        const char16_t* text = *entry;
        const u32 n = str::len(text);
        // A leading '=' belongs to the name, as in the "=C:" entries of Windows.
        u32 name_end = n != 0 ? 1 : 0;
        while (name_end < n && text[name_end] != '=') ++name_end;
        const bool has_value = name_end < n;
        parser->set_var_n(text, name_end, has_value ? text + name_end + 1 : u"",
                          has_value ? n - name_end - 1 : 0);
    }
    scf_add_standard_keys(*parser);
    if (parser->command_count() != scf_standard_key_count) {
        parser->release();
        return nullptr;
    }
    return parser;
}

scf_parser_i* ScfNewParser(scf_parser_output_i* output, const char16_t* const* environment) {
    static kv_heap_ma_c heap;
    return ScfNewParser(output, environment, ScfMemory{&heap, heap_release});
}
