// A payload's name as the record and the list spell it
// ("update.payloads/3.zst") and as the medium's folder shows it.
#pragma once

#include <stddef.h>

// The name with '\' between its names, as a path below the medium (code
// page 932: the name is ASCII). False, with out cut, when it does not fit.
bool PayloadMediumPath(const char* name, size_t length, char* out, size_t size);
