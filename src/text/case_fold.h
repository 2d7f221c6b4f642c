// The letter case that Windows ignores in file names.
#pragma once

#include <stddef.h>

// The UTF-16 code unit that Windows takes for c when it compares names
// without regard to case: its upper case, one unit for one, as
// CompareStringOrdinal folds it. Exact for every character that has a code
// page 932 form, the only ones an entry can hold.
unsigned short FoldCase(unsigned short c);

// Orders two UTF-8 texts character by character, each folded as above (a
// character past the 16-bit range as it is), the shorter first when one
// begins the other: zero exactly when Windows takes them for one name.
int CompareFoldedUtf8(const char* a, size_t a_length, const char* b, size_t b_length);

// Whether text begins with prefix, folded alike.
bool StartsWithFolded(const char* text, size_t length, const char* prefix, size_t prefix_length);
