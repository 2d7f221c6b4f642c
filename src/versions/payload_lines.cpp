/*
 * Reads, checks and indexes the record's payload lines, and picks how a file that must be written
 * is built. ParsePayloadLine and PayloadLineFollows check each line and its order.
 * ListPayloadLines then keeps only offsets, and ReadPayloadLine re-reads a line from its offset
 * without checking it again. FindPayloadPath binary-searches that index by path, relying on the
 * path order that PayloadLineFollows enforces. ChooseBuild scans one path's range for a patch
 * against the game's bytes.
 */
#include "versions/payload_lines.h"

#include <string.h>

#include "text/utf8_text.h"

static const char kWholeWord[] = "whole ";
static const char kPatchWord[] = "patch ";
// Both words are six bytes, so one length serves the test for either.
constexpr size_t kWordLength = sizeof kWholeWord - 1;
static const char kPayloadSuffix[] = ".zst";
constexpr size_t kPayloadSuffixLength = sizeof kPayloadSuffix - 1;
// The longest payload line: the word, the name, two digests, a size of 20
// digits, the path and their spaces.
constexpr size_t kMaxPayloadLine =
    kWordLength + kMaxPayloadName + 2 * (2 * kSha256Size + 1) + 21 + kMaxListedPath;

bool IsPayloadLine(const char* text, size_t length) {
  return length >= kWordLength &&
         (memcmp(text, kWholeWord, kWordLength) == 0 || memcmp(text, kPatchWord, kWordLength) == 0);
}

// The payload's number from its name; 0 when the name is not one.
static uint32_t PayloadNumber(const char* name, size_t length) {
  // The strict bound leaves at least one byte between folder and suffix, so digits[0] can be read;
  // for example "update.payloads/12.zst" leaves count 2 and gives 12.
  if (length <= kPayloadFolderLength + kPayloadSuffixLength || length > kMaxPayloadName ||
      memcmp(name, kPayloadFolder, kPayloadFolderLength) != 0 ||
      memcmp(name + length - kPayloadSuffixLength, kPayloadSuffix, kPayloadSuffixLength) != 0) {
    return 0;
  }
  const char* digits = name + kPayloadFolderLength;
  size_t count = length - kPayloadFolderLength - kPayloadSuffixLength;
  // A leading zero is refused so each number has one spelling; "0" alone also gives 0, which means
  // no payload name.
  if (digits[0] == '0') return 0;
  uint32_t number = 0;
  for (size_t i = 0; i < count; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(digits[i] - '0');
  }
  return number;
}

// The field that starts at *at and ends before the next space; false when
// there is no space after it.
static bool Field(const char* text, size_t length, size_t* at, size_t* field_length) {
  // The field's length is found without moving *at: the caller steps past the field and its space.
  const void* space = memchr(text + *at, ' ', length - *at);
  if (space == nullptr) return false;
  *field_length = static_cast<size_t>(static_cast<const char*>(space) - (text + *at));
  return true;
}

static bool ReadDigestField(const char* text, size_t length, size_t* at, unsigned char* digest) {
  // A digest must be followed by a space, since the size field always comes after it; a digest
  // ending the line fails.
  if (length - *at < 2 * kSha256Size + 1 || !ReadDigest(text + *at, digest) ||
      text[*at + 2 * kSha256Size] != ' ') {
    return false;
  }
  *at += 2 * kSha256Size + 1;
  return true;
}

// One spelling of each size: no sign, no leading zero.
static bool ReadSizeField(const char* text, size_t length, size_t* at, uint64_t* size) {
  size_t digits = 0;
  // "0 " is read as 0, while "007 " is refused.
  if (!Field(text, length, at, &digits) || digits == 0 || (digits > 1 && text[*at] == '0')) {
    return false;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    char c = text[*at + i];
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Checked before multiplying: 18446744073709551616 would fail here rather than wrap.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *size = value;
  *at += digits + 1;
  return true;
}

bool ParsePayloadLine(const char* text, size_t length, PayloadLine* line) {
  // The cap also keeps every accepted line within the window LineLength searches for its LF.
  if (!IsPayloadLine(text, length) || length > kMaxPayloadLine) return false;
  line->kind = memcmp(text, kWholeWord, kWordLength) == 0 ? kWholeLine : kPatchLine;
  size_t at = kWordLength;
  size_t name_length = 0;
  if (!Field(text, length, &at, &name_length) || PayloadNumber(text + at, name_length) == 0) {
    return false;
  }
  line->name_offset = at;
  line->name_length = name_length;
  at += name_length + 1;
  // Whole lines get a defined old digest; PayloadLineFollows reads a's only when a is a patch.
  memset(line->old_digest, 0, kSha256Size);
  if (line->kind == kPatchLine && !ReadDigestField(text, length, &at, line->old_digest)) {
    return false;
  }
  if (!ReadDigestField(text, length, &at, line->new_digest) ||
      !ReadSizeField(text, length, &at, &line->size)) {
    return false;
  }
  const char* path = text + at;
  size_t path_length = length - at;
  if (!ListedPathAcceptable(path, path_length) || !IsPlainUtf8(path, path_length)) return false;
  line->path_offset = at;
  line->path_length = path_length;
  return true;
}

// Payload numbers must grow strictly, so no payload serves two lines; after that, paths must not
// go backwards.
bool PayloadLineFollows(const char* record, const PayloadLine& a, const PayloadLine& b) {
  if (PayloadNumber(record + b.name_offset, b.name_length) <=
      PayloadNumber(record + a.name_offset, a.name_length)) {
    return false;
  }
  int order =
      ComparePaths(record + a.path_offset, a.path_length, record + b.path_offset, b.path_length);
  if (order != 0) return order < 0;
  // One path: a patch after the whole line or after a patch of a lower old
  // digest; never a second whole line.
  return b.kind == kPatchLine &&
         (a.kind == kWholeLine || memcmp(a.old_digest, b.old_digest, kSha256Size) < 0);
}

// Assumes a well-formed record, whose payload lines are never longer than kMaxPayloadLine and
// always end in LF.
static size_t LineLength(const char* record, size_t line) {
  return static_cast<size_t>(
      static_cast<const char*>(memchr(record + line, '\n', kMaxPayloadLine + 1)) - (record + line));
}

// A final fragment with no LF is not a line and is not indexed. On overflow the count stops at
// capacity + 1 so the caller can tell.
size_t ListPayloadLines(const char* record, size_t size, size_t* lines, size_t capacity) {
  size_t count = 0;
  for (size_t at = 0; at < size;) {
    const void* end = memchr(record + at, '\n', size - at);
    if (end == nullptr) break;
    size_t length = static_cast<size_t>(static_cast<const char*>(end) - (record + at));
    if (IsPayloadLine(record + at, length)) {
      if (count == capacity) return capacity + 1;
      lines[count++] = at;
    }
    at += length + 1;
  }
  return count;
}

// Its result is ignored, since the line was checked when the record was read. The offsets become
// record offsets by adding the line's start.
void ReadPayloadLine(const char* record, size_t line, PayloadLine* out) {
  ParsePayloadLine(record + line, LineLength(record, line), out);
  out->name_offset += line;
  out->path_offset += line;
}

// The first position in lines whose path is not before path (or, when
// after is true, is after it).
static size_t Bound(const char* record, const size_t* lines, size_t count, const char* path,
                    size_t length, bool after) {
  // With paths a, b, b, c and path b, the lower bound gives 1 and the upper bound (after) gives 3,
  // so FindPayloadPath yields [1, 3).
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    PayloadLine line = {};
    ReadPayloadLine(record, lines[middle], &line);
    int order = ComparePaths(record + line.path_offset, line.path_length, path, length);
    if (order < 0 || (after && order == 0)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void FindPayloadPath(const char* record, const size_t* lines, size_t count, const char* path,
                     size_t length, size_t* first, size_t* end) {
  *first = Bound(record, lines, count, path, length, false);
  *end = Bound(record, lines, count, path, length, true);
}

BuildChoice ChooseBuild(const char* record, const size_t* lines, size_t count, const char* path,
                        size_t length, GameFileFound found, const unsigned char* digest,
                        bool stored) {
  size_t first = 0;
  size_t end = 0;
  FindPayloadPath(record, lines, count, path, length, &first, &end);
  BuildChoice whole = {kBuildLacking, 0};
  for (size_t i = first; i < end; ++i) {
    PayloadLine line = {};
    ReadPayloadLine(record, lines[i], &line);
    if (line.kind == kWholeLine) {
      whole = {kBuildWhole, lines[i]};
    } else if (found == kFoundFile && memcmp(line.old_digest, digest, kSha256Size) == 0) {
      return {kBuildPatch, lines[i]};
    }
  }
  if (whole.source == kBuildWhole) return whole;
  if (stored) return {kBuildStored, 0};
  return whole;
}
