// Path arithmetic on wide texts. Both "\" and "/" separate components; results use "\".
#pragma once

#include "base/pool.h"
#include "base/types.h"

// The directory without one trailing separator, "\", and the name without one leading
// separator; an empty directory gives "\" and the name. Null only when the allocator fails.
char16_t* path_join(malloc_i& allocator, const char16_t* directory, const char16_t* name);
