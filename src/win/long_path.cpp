/*
 * Converts code page 932 paths to UTF-16 for the Windows file calls, and adds the extended-length
 * prefix when a path reaches MAX_PATH or when the caller asks for it. Prefix rewrites the
 * converted path in place after resolving it through GetFullPathNameW into one static buffer that
 * every call shares.
 */
#include "win/long_path.h"

#include "win/wide_text.h"

static int WideLength(const wchar_t* text) {
  int n = 0;
  while (text[n] != L'\0') ++n;
  return n;
}

// Made absolute and cleaned first: with the prefix Windows takes every
// name literally, dots and doubled separators included.
static bool Prefix(wchar_t* out, int size) {
  // Static, which keeps 2 KB off the stack; a path whose full form needs 1024 characters or more
  // fails.
  static wchar_t full[1024];
  DWORD n = GetFullPathNameW(out, sizeof full / sizeof full[0], full, nullptr);
  // A return of the buffer's size or more is the length needed, not a result, so it fails.
  if (n == 0 || n >= sizeof full / sizeof full[0]) return false;
  const wchar_t* prefix = L"\\\\?\\";
  const wchar_t* rest = full;
  if (full[0] == L'\\' && full[1] == L'\\') {
    if (full[2] == L'?' || full[2] == L'.') {
      prefix = L"";  // already a prefixed or device path
    } else {
      prefix = L"\\\\?\\UNC\\";
      // A share \\server\share becomes \\?\UNC\server\share: its two leading backslashes are
      // dropped.
      rest = full + 2;
    }
  }
  int prefix_length = WideLength(prefix);
  int rest_length = WideLength(rest);
  // The +1 holds the terminator, which the loop below copies by running up to rest_length
  // inclusive.
  if (prefix_length + rest_length + 1 > size) return false;
  for (int i = 0; i < prefix_length; ++i) out[i] = prefix[i];
  for (int i = 0; i <= rest_length; ++i) out[prefix_length + i] = rest[i];
  return true;
}

bool ToWidePath(const char* path, wchar_t* out, int size) {
  if (!ToWide(path, out, size)) return false;
  // Shorter paths stay as converted, relative ones included; only those of MAX_PATH characters or
  // more are prefixed.
  return WideLength(out) < MAX_PATH || Prefix(out, size);
}

bool ToPrefixedWidePath(const char* path, wchar_t* out, int size) {
  return ToWide(path, out, size) && Prefix(out, size);
}

bool NamesExistingFile(const char* path) {
  wchar_t wide[1024];
  if (!ToWidePath(path, wide, sizeof wide / sizeof wide[0])) return false;
  DWORD attributes = GetFileAttributesW(wide);
  // A folder and a name that cannot be queried both count as no file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
