// Finding a part inside its host file: a Windows executable (the part behind the sections, in
// front of the certificate table, and possibly a second part behind that table), a cabinet host,
// or a plain part file.
#pragma once

#include "base/errors.h"
#include "image/ciso_source.h"

// The region of a part in its file, rounded to the container's 32-byte grain.
struct CisoHostRegion {
    u64 start;         // the part record's offset
    u64 end;           // 0: the region runs to the end of the file
    u64 second_start;  // a second part record's offset; 0: none
};

// 0 with the region when the file is an executable or cabinet host. bad_format when it is
// neither (too short for the tests included): a plain part file, whose region {0, 0, 0} is what
// *out then holds. Read errors other than end_of_data are returned as they are.
err_t ciso_locate_host(CisoPartSource& file, CisoHostRegion* out);
