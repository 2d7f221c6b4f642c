#include "versions/keep_pattern.h"

#include "text/utf8_text.h"
#include "verify/hash_list.h"

bool KeepPatternAcceptable(const char* pattern, size_t length) {
  if (length == 0 || length > kMaxListedPath || !IsPlainUtf8(pattern, length)) return false;
  size_t names = pattern[length - 1] == '/' ? length - 1 : length;
  // The names obey the rules of a listed path: a pattern names files of the
  // game folder, and nothing that could lead out of it.
  return ListedPathAcceptable(pattern, names);
}

// One name against one name of a pattern; '*' matches any run of bytes. On
// a mismatch the last '*' takes one byte more and the rest is tried again:
// at most the product of the lengths, without recursion.
static bool MatchesName(const char* pattern, size_t pattern_length, const char* name,
                        size_t length) {
  size_t p = 0;
  size_t n = 0;
  bool starred = false;
  size_t star = 0;  // the position after the last '*'
  size_t mark = 0;  // where in name that '*' stops now
  while (n < length) {
    if (p < pattern_length && pattern[p] == '*') {
      starred = true;
      star = ++p;
      mark = n;
    } else if (p < pattern_length && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starred) {
      p = star;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern_length && pattern[p] == '*') ++p;
  return p == pattern_length;
}

static size_t NameEnd(const char* text, size_t length, size_t at) {
  while (at < length && text[at] != '/') ++at;
  return at;
}

bool MatchesKeepPattern(const char* pattern, size_t pattern_length, const char* path,
                        size_t length) {
  if (pattern_length == 0) return false;
  bool folder = pattern[pattern_length - 1] == '/';
  size_t names = folder ? pattern_length - 1 : pattern_length;
  size_t p = 0;
  size_t n = 0;
  for (;;) {
    size_t p_end = NameEnd(pattern, names, p);
    size_t n_end = NameEnd(path, length, n);
    if (!MatchesName(pattern + p, p_end - p, path + n, n_end - n)) return false;
    // A folder pattern needs a name below its last one; a file pattern
    // needs its last name to be the path's.
    if (p_end == names) return folder ? n_end < length : n_end == length;
    if (n_end == length) return false;
    p = p_end + 1;
    n = n_end + 1;
  }
}
