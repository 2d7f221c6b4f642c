// UTF-8 text as the version record holds it: labels, paths and patterns.
#pragma once

#include <stddef.h>

// Well-formed UTF-8 without control characters (C0, DEL or C1): one
// spelling of each character, nothing that moves a terminal.
bool IsPlainUtf8(const char* text, size_t length);

// The character that starts text (length > 0) in *code; returns its length
// in bytes. A byte that starts no well-formed character is one character
// of its own, above every Unicode code point.
size_t NextUtf8Char(const char* text, size_t length, unsigned long* code);
