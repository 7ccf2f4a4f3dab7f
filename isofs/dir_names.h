// The order of names in a directory of the media, and how a name is found.
//
// Children are ordered by Unicode 5.0 simple case folding of their UTF-8 names, code point by code
// point (malformed input sorts after every code point, a prefix sorts first). Names are kept
// exactly as the file system gave them; two names that compare equal may both be present, in the
// order they were added, and a lookup finds the one spelled exactly as asked, else the first.
#pragma once

#include "base/types.h"

// Orders a counted lookup key against a stored, terminated name: negative when the key sorts
// before the name, positive after, 0 when equal.
int dir_name_compare(const char* key, u32 key_length, const char* name);
