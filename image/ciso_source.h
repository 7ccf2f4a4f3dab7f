// The bytes of one part file as the container checks see them: a reader implements this over an
// open file, tests over memory. Checks never read a part file any other way.
#pragma once

#include "base/errors.h"
#include "base/types.h"

class CisoPartSource {
public:
    // The file's size in bytes.
    virtual err_t size(u64* out) = 0;
    // Exactly `length` bytes at file offset `offset` into `destination`: end_of_data when the
    // file ends first, or the file layer's own error.
    virtual err_t read(u64 offset, void* destination, u32 length) = 0;

protected:
    ~CisoPartSource() = default;
};
