// The sink of a media listing (SeVolume::List).
#pragma once

#include "isofs/se_volume.h"

class SeListResult {
public:
    // Offers one directory entry (a UTF-8 name). True takes it; false refuses it, and the same
    // entry is offered again by the next List call. *more (false on entry) asks for further
    // entries in the same call.
    virtual bool Add(const SeFileAttribs* attribs, const char* name, bool* more) = 0;
    // The directory has no further entries.
    virtual void NoMore() = 0;

protected:
    ~SeListResult() = default;
};
