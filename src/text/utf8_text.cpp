#include "text/utf8_text.h"

static bool IsControl(unsigned long c) {
  // C1 controls move a terminal as the C0 ones do.
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// Code points past Unicode's last stand for bytes that start no character.
constexpr unsigned long kNotUtf8 = 0x110000;

size_t NextUtf8Char(const char* text, size_t length, unsigned long* code) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  unsigned char c = p[0];
  *code = kNotUtf8 + c;
  if (c < 0x80) {
    *code = c;
    return 1;
  }
  size_t more;
  unsigned long value;
  unsigned long lowest;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1, value = c & 0x1F, lowest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2, value = c & 0x0F, lowest = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3, value = c & 0x07, lowest = 0x10000;
  } else {
    return 1;
  }
  if (length <= more) return 1;
  for (size_t k = 1; k <= more; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 1;
    value = (value << 6) | (p[k] & 0x3F);
  }
  // No overlong forms and no surrogates: each character has one spelling.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  *code = value;
  return more + 1;
}

bool IsPlainUtf8(const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    unsigned long code;
    i += NextUtf8Char(text + i, length - i, &code);
    if (code >= kNotUtf8 || IsControl(code)) return false;
  }
  return true;
}
