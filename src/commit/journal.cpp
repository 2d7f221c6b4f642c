/*
 * Builds and reads the journal's text format. The writer appends the header, op lines, and an END
 * line carrying the line and byte counts. JournalComplete checks a whole text strictly, and
 * NextJournalLine walks the lines of a text that passed that check. The writer's overflow flag is
 * sticky: after any refusal, Append and EndJournal keep failing, so a journal missing lines never
 * gets its END.
 */
#include "commit/journal.h"

#include <string.h>

#include "copy/copy_paths.h"

static const char kHeader[] = "UPDATE-JOURNAL 1\n";
constexpr size_t kHeaderLength = sizeof kHeader - 1;
static const char kEnd[] = "END ";
constexpr size_t kEndLength = sizeof kEnd - 1;

static bool IsOp(char c) {
  return c == kOpMakeFolder || c == kOpReplace || c == kOpAdd || c == kOpDrop ||
         c == kOpRemoveFolder;
}

// Copies the path to terminate it for IsEntryInsideGameFolder. Rejecting bytes below 0x20 keeps an
// LF out of a path, where it would split a line.
bool JournalPathAcceptable(const char* path, size_t length) {
  if (length == 0 || length > kMaxJournalPath) return false;
  char copy[kMaxJournalPath + 1];
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(path[i]) < 0x20) return false;
    copy[i] = path[i];
  }
  copy[length] = '\0';
  return IsEntryInsideGameFolder(copy);
}

void StartJournal(JournalWriter* writer, char* text, size_t size) {
  writer->text = text;
  writer->size = size;
  writer->used = 0;
  writer->lines = 0;
  // A buffer too small for the header starts out overflowed.
  writer->overflow = size < kHeaderLength;
  if (!writer->overflow) {
    memcpy(text, kHeader, kHeaderLength);
    writer->used = kHeaderLength;
  }
}

static bool Append(JournalWriter* writer, const char* bytes, size_t length) {
  // Compares remaining room rather than used + length, which cannot overflow.
  if (writer->overflow || writer->size - writer->used < length) {
    writer->overflow = true;
    return false;
  }
  memcpy(writer->text + writer->used, bytes, length);
  writer->used += length;
  return true;
}

bool AddJournalLine(JournalWriter* writer, JournalOp op, const char* path) {
  size_t length = strlen(path);
  // A refused path also marks overflow, so EndJournal fails later.
  if (!IsOp(op) || !JournalPathAcceptable(path, length)) {
    writer->overflow = true;
    return false;
  }
  char lead[2] = {static_cast<char>(op), ' '};
  // The lead may be appended before the path fails to fit; the overflow flag then keeps that
  // partial line from being ended.
  bool fit = Append(writer, lead, 2) && Append(writer, path, length) && Append(writer, "\n", 1);
  if (fit) ++writer->lines;
  return fit;
}

// Decimal digits of value into out (at least 21 bytes); returns their count.
static size_t Digits(size_t value, char* out) {
  char reversed[24];
  size_t count = 0;
  do {
    // Digits come out lowest first and are reversed: 205 is gathered as "502" and written as
    // "205".
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// The byte count is used before END, which is the END line's own offset. A journal with only the
// header ends with "END 0 17\n".
bool EndJournal(JournalWriter* writer) {
  if (writer->overflow) return false;
  char line[64];
  size_t at = 0;
  memcpy(line, kEnd, kEndLength);
  at = kEndLength;
  at += Digits(writer->lines, line + at);
  line[at++] = ' ';
  at += Digits(writer->used, line + at);
  line[at++] = '\n';
  return Append(writer, line, at);
}

// A number of one spelling (no sign, no leading zero) that ends at the line
// end or a space; false when there is none or it overflows.
static bool ReadCount(const char* text, size_t length, size_t* at, size_t* value) {
  size_t start = *at;
  size_t result = 0;
  while (*at < length && text[*at] >= '0' && text[*at] <= '9') {
    size_t digit = static_cast<size_t>(text[*at] - '0');
    // Refuses the digit when result * 10 + digit would exceed the largest size_t.
    if (result > (static_cast<size_t>(-1) - digit) / 10) return false;
    result = result * 10 + digit;
    ++*at;
  }
  size_t digits = *at - start;
  // Rejects "007" and empty digits, so each count has one spelling.
  if (digits == 0 || (digits > 1 && text[start] == '0')) return false;
  *value = result;
  return true;
}

// The line at offset, without its LF, in *length; null when no LF ends it.
static const char* LineAt(const char* text, size_t size, size_t offset, size_t* length) {
  if (offset >= size) return nullptr;
  const void* end = memchr(text + offset, '\n', size - offset);
  if (end == nullptr) return nullptr;
  *length = static_cast<size_t>(static_cast<const char*>(end) - (text + offset));
  return text + offset;
}

static bool IsEndLine(const char* line, size_t length) {
  // No op letter is 'E', so an op line never matches.
  return length >= kEndLength && memcmp(line, kEnd, kEndLength) == 0;
}

bool JournalComplete(const char* text, size_t size) {
  if (size < kHeaderLength || memcmp(text, kHeader, kHeaderLength) != 0) return false;
  size_t offset = kHeaderLength;
  size_t lines = 0;
  for (;;) {
    size_t length = 0;
    const char* line = LineAt(text, size, offset, &length);
    if (line == nullptr) return false;
    if (IsEndLine(line, length)) {
      size_t at = kEndLength;
      size_t counted_lines = 0;
      size_t counted_bytes = 0;
      // The first count must be followed by exactly one space.
      if (!ReadCount(line, length, &at, &counted_lines) || at >= length || line[at] != ' ') {
        return false;
      }
      ++at;
      if (!ReadCount(line, length, &at, &counted_bytes) || at != length) return false;
      // Both counts must match what was read, and END must be the last line, with its LF as the
      // final byte.
      return counted_lines == lines && counted_bytes == offset && offset + length + 1 == size;
    }
    // An op line needs a letter, a space and at least one path byte.
    if (length < 3 || !IsOp(line[0]) || line[1] != ' ' ||
        !JournalPathAcceptable(line + 2, length - 2)) {
      return false;
    }
    ++lines;
    offset += length + 1;
  }
}

bool NextJournalLine(const char* text, size_t size, size_t* offset, JournalLine* line) {
  // Offset 0 means the start, so the header is skipped.
  if (*offset == 0) *offset = kHeaderLength;
  size_t length = 0;
  const char* at = LineAt(text, size, *offset, &length);
  // Also stops at a line with no LF, or one too short to hold a path.
  if (at == nullptr || IsEndLine(at, length) || length < 3) return false;
  line->op = static_cast<JournalOp>(at[0]);
  line->path = at + 2;
  line->length = length - 2;
  *offset += length + 1;
  return true;
}
