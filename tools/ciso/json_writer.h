// The --json output of the commands: one JSON value written member by member, UTF-8, numbers as
// integers, times in ISO 8601 UTC ("2024-05-01T12:34:56Z", null when unknown). The caller keeps
// objects and arrays balanced; the writer puts the commas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/types.h"

class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The name of the next member of the current object.
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view utf8);
    JsonWriter& number(u64 value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    JsonWriter& time(u64 filetime);

    // Closes every open array and object but the outermost, gives that one the member
    // "error": {"code", "message"} and closes it: a failed command's output stays one value.
    JsonWriter& end_with_error(err_t error, std::string_view message);

    // What was written since the last take, for output in pieces; the value goes on.
    std::string take();

private:
    void value_start();

    struct Open {
        bool array;
        bool has_members;
    };

    JsonWriter& begin(bool array);
    JsonWriter& end();

    std::string out_;
    std::vector<Open> open_;  // the objects and arrays begun and not yet ended, outermost first
    bool after_key_ = false;
};

// "2024-05-01T12:34:56Z" for a FILETIME (100 ns since 1601, UTC).
std::string iso8601_time(u64 filetime);
