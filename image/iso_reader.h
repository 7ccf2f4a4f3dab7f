// The image reader interface: what the media object asks of an opened disc image, whatever
// holds it (a raw image file, or a compact image container in parts or in a host file).
#pragma once

#include "base/errors.h"
#include "base/types.h"

// The source of passwords a reader may ask for while it opens (enciphered images).
class IsoPasswordIterator {
public:
    // The next password to try; the text stays valid until the next call or Clear.
    virtual err_t Next(char16_t** password) = 0;
    // Wipes and releases the current password.
    virtual void Clear() = 0;

protected:
    ~IsoPasswordIterator() = default;
};

class IsoReader {
public:
    // Deletes the reader and everything it owns.
    virtual void destroy() = 0;
    // Completes opening after a successful probe; passwords may be null.
    virtual err_t open(IsoPasswordIterator* passwords) = 0;
    // 2048 for every reader of this system.
    virtual u32 sector_size() = 0;
    // The image size in bytes.
    virtual u64 size() = 0;
    // Disc sessions (0: the image has no table of sessions) and their byte offsets.
    virtual u32 disc_session_count() = 0;
    virtual u64 disc_session_start(u32 index) = 0;
    // Reads `length` bytes at image offset `offset`; a null destination fetches and checks the
    // data without delivering it.
    virtual err_t read(u64 offset, void* destination, u32 length) = 0;
    // Closes every open file of the reader; later reads reopen files by path.
    virtual void close_files() = 0;

    // Planned reads: the caller announces the ranges it will read next, in order, and the
    // reader may fetch and decode along them ahead of the reads until the plan ends. Reads that
    // leave the plan are served as ever; a plan that cannot be made costs only its speed.
    // Readers that gain nothing from a plan keep these.
    // Appends a range to the plan being made (none may run).
    virtual err_t plan_add(u64, u64) { return err::success; }
    // Starts the plan made so far; `checking`: its reads come without destination.
    virtual err_t plan_start(bool) { return err::success; }
    // Ends a running plan, or drops one being made, and waits for the work it started.
    virtual void plan_end() {}

protected:
    ~IsoReader() = default;
};
