// UtOut: a sink for lines of text (standard output, standard error, the output of a translation
// script), and the writer that cuts a text into the pieces a UtOut takes.
#pragma once

#include "base/types.h"

class UtOut {
public:
    // Writes text; with line_end, a line end follows it. No caller uses the result.
    virtual int Write(const char16_t* text, bool line_end) = 0;

protected:
    ~UtOut() = default;
};

// Writes text through sink one line at a time: every piece before a line feed, less one carriage
// return in front of the line feed, as a line with line end; a rest after the last line feed
// without line end. An empty (or null) text is written once, as an empty piece without line end.
// With no sink nothing is written.
void UtOutWriteText(UtOut* sink, const char16_t* text);
