#include "launcher/diagnostics.h"

#include <cstdarg>

#include "base/codepage.h"
#include "base/file_transfer.h"
#include "base/format.h"
#include "base/owner.h"
#include "base/str.h"
#include "process/std_handles.h"
#include "usertext/start_order.h"

bool use_stderr = false;

namespace {

// Lines that fit convert on the stack; longer ones take a heap block, and when none can be had
// they are cut to what fits with their line end.
constexpr u32 line_buffer_size = 200;
constexpr char line_end_bytes[] = "\r\n";
constexpr u32 line_end_size = sizeof(line_end_bytes) - 1;
constexpr u32 cut_length = line_buffer_size - line_end_size - 1;

// The text outputs come after the regional defaults and before the copy of the user's
// regional settings.
constexpr int start_text_outputs = start_regional_defaults + 10;
static_assert(start_text_outputs < start_regional_settings);

// The sinks with a handle: standard output and standard error.
constexpr u32 std_stream_count = ut_out_nul;

UtOut* instances[ut_out_count] = {};
kv_handle_t redirected[std_stream_count] = {};

struct TextOutputs {
    UtOutStdout standard_output;
    UtOutStderr standard_error;
    UtOutNul nul;

    TextOutputs() {
        instances[ut_out_stdout] = &standard_output;
        instances[ut_out_stderr] = &standard_error;
        instances[ut_out_nul] = &nul;
    }
};

__attribute__((init_priority(start_text_outputs))) TextOutputs text_outputs;

kv_handle_t std_handle(u32 index) {
    if (redirected[index] != handle_none) return redirected[index];
    return index == ut_out_stderr ? std_error_handle() : std_output_handle();
}

int write_line(u32 index, const char16_t* text, bool line_end) {
    const kv_handle_t handle = std_handle(index);
    if (!handle_valid(handle)) return 0;
    char local[line_buffer_size];
    char* buffer = local;
    heap_t<char> heap;
    u32 length = wide_to_ansi(local, line_buffer_size, text, all_units);
    if (length + line_end_size >= line_buffer_size) {
        // A length this close to the 32-bit limit cannot be asked of the heap.
        if (length < 0xFFFFFFFFu - line_end_size - 1)
            heap.reset(static_cast<char*>(kv_heap_ma_c().alloc(length + line_end_size + 1)));
        if (heap != nullptr) {
            wide_to_ansi(heap.get(), length + 1, text, all_units);
            buffer = heap.get();
        } else {
            // Cut at a whole character.
            wide_to_ansi(local, cut_length + 1, text, all_units);
            length = str::len(local);
        }
    }
    if (line_end) {
        str::move_units(buffer + length, line_end_bytes, line_end_size);
        length += line_end_size;
    }
    file_write(handle, buffer, length, nullptr);
    return int(length);
}

}  // namespace

int UtOutStdout::Write(const char16_t* text, bool line_end) {
    return write_line(ut_out_stdout, text, line_end);
}

int UtOutStderr::Write(const char16_t* text, bool line_end) {
    return write_line(ut_out_stderr, text, line_end);
}

int UtOutNul::Write(const char16_t*, bool) { return 0; }

UtOut* UtOutInstance(u32 index) { return index < ut_out_count ? instances[index] : nullptr; }

void DiagnosticWrite(const char16_t* text) {
    if (use_stderr) UtOutWriteText(UtOutInstance(ut_out_stderr), text);
}

void Diagnose(const char16_t* format, ...) {
    kv_mp_c pool;
    va_list args;
    va_start(args, format);
    const char16_t* text = vformat_alloc(pool, format, args);
    va_end(args);
    // A diagnostic that cannot be formatted is dropped.
    if (text != nullptr) DiagnosticWrite(text);
}

void UtOutTestRedirect(u32 index, kv_handle_t handle) {
    if (index < std_stream_count) redirected[index] = handle;
}
