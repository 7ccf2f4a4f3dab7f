/*
 * Builds JSON text in a string, value by value. Keys and values alike pass through value_start,
 * which decides on the comma from the stack of open containers and a flag saying that a key was
 * just written. take() hands out the text so far and leaves that state alone, so output can go out
 * in pieces, and end_with_error uses the same stack to close a value that was broken off.
 */
#include "tools/ciso/json_writer.h"

#include "base/format.h"

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Quotes, backslashes and control characters escaped; everything else, UTF-8 included, as it is.
void append_escaped(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const u8 unit = u8(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (unit < 0x20 || unit == 0x7F) {
            out += "\\u00";
            out += hex_digits[unit >> 4];
            out += hex_digits[unit & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

// A value after its key takes no comma, as key() has placed it already. In {"a":1,"b":2} the comma
// is written by key("b"), which finds has_members set by key("a").
void JsonWriter::value_start() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!open_.empty()) {
        if (open_.back().has_members) out_ += ',';
        open_.back().has_members = true;
    }
}

// value_start must run before the push, so that the new container counts as a member of its parent
// and not of itself.
JsonWriter& JsonWriter::begin(bool array) {
    value_start();
    out_ += array ? '[' : '{';
    open_.push_back({array, false});
    return *this;
}

// Needs an open container. The bracket comes from the stack, so it fits whichever of end_object
// and end_array was called.
JsonWriter& JsonWriter::end() {
    out_ += open_.back().array ? ']' : '}';
    open_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_object() { return begin(false); }
JsonWriter& JsonWriter::end_object() { return end(); }
JsonWriter& JsonWriter::begin_array() { return begin(true); }
JsonWriter& JsonWriter::end_array() { return end(); }

JsonWriter& JsonWriter::end_with_error(err_t error, std::string_view message) {
    if (after_key_) null();  // a member cut off after its name
    while (open_.size() > 1) end();
    // The outermost container must be an object that is still open, since "error" is added to it
    // as a named member.
    key("error").begin_object().key("code").number(error).key("message").string(message);
    return end_object().end_object();
}

JsonWriter& JsonWriter::key(std::string_view name) {
    value_start();
    append_escaped(out_, name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view utf8) {
    value_start();
    append_escaped(out_, utf8);
    return *this;
}

JsonWriter& JsonWriter::number(u64 value) {
    value_start();
    // The largest u64 has 20 digits, which fit with the terminating zero.
    char text[24];
    format_into(text, sizeof text, "%I64u", value);
    out_ += text;
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    value_start();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    value_start();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::time(u64 filetime) {
    return filetime == 0 ? null() : string(iso8601_time(filetime));
}

std::string JsonWriter::take() {
    std::string text;
    text.swap(out_);
    return text;
}

std::string iso8601_time(u64 filetime) {
    const civil_time_t t = civil_from_filetime(filetime);
    char text[32];
    format_into(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
    return text;
}
