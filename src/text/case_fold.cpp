#include "text/case_fold.h"

#include "text/utf8_text.h"

// The lower-case letters of the alphabets that code page 932 holds (ASCII,
// Greek, Cyrillic, Roman numerals, full-width Latin), each range with the
// rest of its Unicode block, and how far below each its upper case lies.
// Windows folds one unit to one unit: no sharp s becomes "SS".
struct CaseRange {
  unsigned short first;
  unsigned short last;
  unsigned short distance;
};

static const CaseRange kLowerCase[] = {
    {0x0061, 0x007A, 0x20},  // a-z
    {0x03B1, 0x03C1, 0x20},  // Greek alpha to rho
    {0x03C2, 0x03C2, 0x1F},  // final sigma, upper case sigma
    {0x03C3, 0x03C9, 0x20},  // Greek sigma to omega
    {0x0430, 0x044F, 0x20},  // Cyrillic a to ya
    {0x0450, 0x045F, 0x50},  // Cyrillic ie with grave to dzhe, among them yo
    {0x2170, 0x217F, 0x10},  // small Roman numerals
    {0xFF41, 0xFF5A, 0x20},  // full-width a-z
};

unsigned short FoldCase(unsigned short c) {
  for (const CaseRange& range : kLowerCase) {
    if (c >= range.first && c <= range.last) return static_cast<unsigned short>(c - range.distance);
  }
  return c;
}

static unsigned long FoldedAt(const char* text, size_t length, size_t* at) {
  unsigned long code;
  *at += NextUtf8Char(text + *at, length - *at, &code);
  return code <= 0xFFFF ? FoldCase(static_cast<unsigned short>(code)) : code;
}

// Compares the folded characters of a and b until one ends or they differ;
// *a_at and *b_at are left where the walk stopped.
static int CompareFoldedRun(const char* a, size_t a_length, size_t* a_at, const char* b,
                            size_t b_length, size_t* b_at) {
  while (*a_at < a_length && *b_at < b_length) {
    unsigned long x = FoldedAt(a, a_length, a_at);
    unsigned long y = FoldedAt(b, b_length, b_at);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int CompareFoldedUtf8(const char* a, size_t a_length, const char* b, size_t b_length) {
  size_t a_at = 0;
  size_t b_at = 0;
  int order = CompareFoldedRun(a, a_length, &a_at, b, b_length, &b_at);
  if (order != 0) return order;
  bool a_left = a_at < a_length;
  bool b_left = b_at < b_length;
  return a_left == b_left ? 0 : a_left ? 1 : -1;
}

bool StartsWithFolded(const char* text, size_t length, const char* prefix, size_t prefix_length) {
  size_t text_at = 0;
  size_t prefix_at = 0;
  return CompareFoldedRun(text, length, &text_at, prefix, prefix_length, &prefix_at) == 0 &&
         prefix_at == prefix_length;
}
