// What the ciso command needs of its process: the two output streams, whether standard error is
// a terminal, Ctrl+C, and random bytes for container identifiers.
#pragma once

#include "base/errors.h"
#include "base/types.h"

enum class CisoStream : u8 { out, err };

// The stream's whole text (UTF-8), as it stands; a console gets it as UTF-16. The error of the
// first write that fails (a full disk, a closed pipe, no such stream).
err_t console_write(CisoStream stream, const char* text, u32 length);
bool console_is_terminal(CisoStream stream);

// While an interrupt scope lives, the first Ctrl+C (or SIGINT, SIGTERM) only raises the flag, so
// that the running command stops at its next step and removes what it was writing; a second one
// ends the process as usual.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};
bool interrupted();

// Bytes from the system's random source.
err_t random_fill(u8* bytes, u32 length);
