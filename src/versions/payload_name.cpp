/*
 * Copies a payload name into out with '\' for each '/', reporting whether it fit.
 */
#include "versions/payload_name.h"

bool PayloadMediumPath(const char* name, size_t length, char* out, size_t size) {
  if (size == 0) return false;
  size_t i = 0;
  for (; i < length && i + 1 < size; ++i) out[i] = name[i] == '/' ? '\\' : name[i];
  out[i] = '\0';
  return i == length;
}
