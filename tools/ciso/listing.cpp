/*
 * Formats a node's attributes as columns of fixed width, with the path, whose length varies, last.
 */
#include "tools/ciso/listing.h"

#include "base/format.h"

namespace {
// The length of "2024-05-01 12:34:56".
constexpr u32 time_width = 19;
}

std::string listing_time(u64 filetime) {
    // One dash and 18 blanks keep the paths aligned.
    if (filetime == 0) return "-" + std::string(time_width - 1, ' ');
    const civil_time_t t = civil_from_filetime(filetime);
    char text[32];
    format_into(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
    return text;
}

std::string listing_line(const std::string& path, const SeFileAttribs& attribs, bool long_form) {
    const bool directory = attribs.type == se_type::directory;
    std::string line = directory ? path + "/" : path;
    if (!long_form) return line + "\n";
    char head[40];
    // A size of more than 14 digits widens its column rather than being cut; head has room for all
    // 20 digits of a u64.
    format_into(head, sizeof head, "%c %14I64u  ", directory ? 'd' : '-',
                directory ? u64(0) : attribs.size);
    return head + listing_time(attribs.write_time) + "  " + line + "\n";
}
