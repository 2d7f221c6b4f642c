#include "versions/version_record.h"

#include <string.h>

#include "sort/index_sort.h"
#include "text/case_fold.h"
#include "text/utf8_text.h"
#include "versions/keep_pattern.h"
#include "versions/payload_lines.h"

static const char kVersionWord[] = "version ";
constexpr size_t kVersionWordLength = sizeof kVersionWord - 1;
static const char kReleaseLine[] = "release";
constexpr size_t kReleaseLineLength = sizeof kReleaseLine - 1;
static const char kKeepWord[] = "keep ";
constexpr size_t kKeepWordLength = sizeof kKeepWord - 1;

static bool IsVersionLine(const char* text, size_t length) {
  return length >= kVersionWordLength && memcmp(text, kVersionWord, kVersionWordLength) == 0;
}

static bool IsReleaseLine(const char* text, size_t length) {
  return length == kReleaseLineLength && memcmp(text, kReleaseLine, kReleaseLineLength) == 0;
}

static bool IsKeepLine(const char* text, size_t length) {
  return length >= kKeepWordLength && memcmp(text, kKeepWord, kKeepWordLength) == 0;
}

// Reads the file line text (length bytes, without its LF) into file, with
// path_offset relative to text. False when it is malformed.
static bool ParseFileLine(const char* text, size_t length, VersionFile* file) {
  if (length < kMinVersionFileLine - 1) return false;
  if (!ReadDigest(text, file->digest) || text[2 * kSha256Size] != ' ') return false;
  size_t at = 2 * kSha256Size + 1;
  size_t digits = 0;
  uint64_t size = 0;
  while (at + digits < length && text[at + digits] >= '0' && text[at + digits] <= '9') {
    unsigned digit = static_cast<unsigned>(text[at + digits] - '0');
    if (size > (UINT64_MAX - digit) / 10) return false;
    size = size * 10 + digit;
    ++digits;
  }
  // One spelling of each size: no sign, no leading zero.
  if (digits == 0 || (digits > 1 && text[at] == '0')) return false;
  at += digits;
  if (at >= length || text[at] != ' ') return false;
  ++at;
  const char* path = text + at;
  size_t path_length = length - at;
  if (!ListedPathAcceptable(path, path_length) || !IsPlainUtf8(path, path_length)) return false;
  file->path_offset = at;
  file->path_length = path_length;
  file->size = size;
  return true;
}

static bool LabelAcceptable(const char* label, size_t length) {
  return length >= 1 && length <= kMaxVersionLabel && IsPlainUtf8(label, length);
}

// The line that starts at offset at, without its LF, in *length; null at
// the end of the record or for a last line without its LF.
static const char* LineAt(const char* record, size_t size, size_t at, size_t* length) {
  if (at >= size) return nullptr;
  const char* text = record + at;
  const void* end = memchr(text, '\n', size - at);
  if (end == nullptr) return nullptr;
  *length = static_cast<size_t>(static_cast<const char*>(end) - text);
  return text;
}

// Whether the line ends the versions: the release and the keep patterns
// come after every version.
static bool EndsVersions(const char* text, size_t length) {
  return IsReleaseLine(text, length) || IsKeepLine(text, length);
}

// Where a line stands: the record's parts come in this order.
enum RecordPart { kBeforeVersions, kInVersions, kInRelease, kInPayloads, kInKeeps };

// Checks a version heading against those before it; false when the record
// cannot take it.
static bool AddHeading(const char* record, const char* text, size_t length,
                       VersionHeading* versions, size_t* count) {
  const char* label = text + kVersionWordLength;
  size_t label_length = length - kVersionWordLength;
  if (!LabelAcceptable(label, label_length) || *count == kMaxVersions) return false;
  for (size_t i = 0; i < *count; ++i) {
    if (versions[i].label_length == label_length &&
        memcmp(record + versions[i].label_offset, label, label_length) == 0) {
      return false;
    }
  }
  size_t at = static_cast<size_t>(text - record);
  versions[(*count)++] = {at, static_cast<size_t>(label - record), label_length};
  return true;
}

// Checks a keep line against those before it; false when the record cannot
// take it. Each pattern once: a doubled one says nothing more.
static bool AddKeep(const char* record, const char* text, size_t length, KeepPattern* keeps,
                    size_t* count) {
  const char* pattern = text + kKeepWordLength;
  size_t pattern_length = length - kKeepWordLength;
  if (!KeepPatternAcceptable(pattern, pattern_length) || *count == kMaxKeepPatterns) return false;
  for (size_t i = 0; i < *count; ++i) {
    if (keeps[i].length == pattern_length &&
        memcmp(record + keeps[i].offset, pattern, pattern_length) == 0) {
      return false;
    }
  }
  keeps[(*count)++] = {static_cast<size_t>(pattern - record), pattern_length};
  return true;
}

size_t FirstMalformedVersionLine(const char* record, size_t size) {
  VersionHeading versions[kMaxVersions];
  KeepPattern keeps[kMaxKeepPatterns];
  size_t count = 0;
  size_t keep_count = 0;
  RecordPart part = kBeforeVersions;
  size_t previous_path = 0;  // offset of the last file path in this section
  size_t previous_length = 0;
  bool have_previous = false;
  PayloadLine previous_payload;
  size_t payload_count = 0;
  size_t number = 1;
  size_t at = 0;
  for (; at < size; ++number) {
    size_t length = 0;
    const char* text = LineAt(record, size, at, &length);
    if (text == nullptr) return number;
    if (IsVersionLine(text, length)) {
      if (part > kInVersions || !AddHeading(record, text, length, versions, &count)) return number;
      part = kInVersions;
      have_previous = false;
    } else if (IsReleaseLine(text, length)) {
      if (part != kInVersions) return number;
      part = kInRelease;
      have_previous = false;
    } else if (IsPayloadLine(text, length)) {
      // Payloads build the release's files: there is a release to build.
      PayloadLine line;
      if (part < kInRelease || part > kInPayloads || !ParsePayloadLine(text, length, &line) ||
          payload_count == kMaxPayloadLines) {
        return number;
      }
      line.name_offset += at;
      line.path_offset += at;
      if (payload_count > 0 && !PayloadLineFollows(record, previous_payload, line)) return number;
      previous_payload = line;
      ++payload_count;
      part = kInPayloads;
    } else if (IsKeepLine(text, length)) {
      if (part == kBeforeVersions || !AddKeep(record, text, length, keeps, &keep_count)) {
        return number;
      }
      part = kInKeeps;
    } else {
      VersionFile file;
      if ((part != kInVersions && part != kInRelease) || !ParseFileLine(text, length, &file)) {
        return number;
      }
      const char* path = text + file.path_offset;
      // Sorted and unique within a version, and within the release: a
      // doubled path could name two contents.
      if (have_previous &&
          ComparePaths(record + previous_path, previous_length, path, file.path_length) >= 0) {
        return number;
      }
      previous_path = static_cast<size_t>(path - record);
      previous_length = file.path_length;
      have_previous = true;
    }
    at += length + 1;
  }
  return count == 0 ? number : 0;
}

size_t ListVersions(const char* record, size_t size, VersionHeading* versions, size_t capacity) {
  size_t count = 0;
  size_t length = 0;
  for (size_t at = 0; const char* text = LineAt(record, size, at, &length); at += length + 1) {
    if (EndsVersions(text, length)) break;
    if (IsVersionLine(text, length)) {
      if (count == capacity) break;
      versions[count++] = {at, at + kVersionWordLength, length - kVersionWordLength};
    }
  }
  return count;
}

// Where the path of the file line at offset line starts, and its length.
static const char* LinePath(const char* record, size_t line, size_t* length) {
  const char* size_field = record + line + 2 * kSha256Size + 1;
  const char* path = static_cast<const char*>(memchr(size_field, ' ', 21)) + 1;
  *length =
      static_cast<size_t>(static_cast<const char*>(memchr(path, '\n', kMaxListedPath + 1)) - path);
  return path;
}

static int LineOrder(const void* context, size_t a, size_t b) {
  const char* record = static_cast<const char*>(context);
  size_t a_length, b_length;
  const char* a_path = LinePath(record, a, &a_length);
  const char* b_path = LinePath(record, b, &b_length);
  int order = ComparePaths(a_path, a_length, b_path, b_length);
  if (order != 0) return order;
  // The heap sort is not stable: the offset keeps one path's lines in
  // version order.
  return a < b ? -1 : a > b ? 1 : 0;
}

size_t IndexVersionFiles(const char* record, size_t size, size_t* lines, size_t capacity) {
  size_t count = 0;
  size_t length = 0;
  for (size_t at = 0; const char* text = LineAt(record, size, at, &length); at += length + 1) {
    if (EndsVersions(text, length)) break;
    if (!IsVersionLine(text, length)) {
      if (count == capacity) return capacity + 1;
      lines[count++] = at;
    }
  }
  SortIndex(lines, count, LineOrder, record);
  return count;
}

// The first position in lines whose path is not before path (or, when
// after is true, is after it).
static size_t Bound(const char* record, const size_t* lines, size_t count, const char* path,
                    size_t length, bool after) {
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    size_t line_length;
    const char* line_path = LinePath(record, lines[middle], &line_length);
    int order = ComparePaths(line_path, line_length, path, length);
    if (order < 0 || (after && order == 0)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void FindVersionPath(const char* record, const size_t* lines, size_t count, const char* path,
                     size_t length, size_t* first, size_t* end) {
  *first = Bound(record, lines, count, path, length, false);
  *end = Bound(record, lines, count, path, length, true);
}

void ReadVersionFile(const char* record, size_t line, VersionFile* file) {
  const char* text = record + line;
  size_t length = static_cast<size_t>(
      static_cast<const char*>(memchr(text, '\n', kMaxListedPath + 2 * kSha256Size + 23)) - text);
  ParseFileLine(text, length, file);
  file->path_offset += line;
}

size_t VersionOfLine(const VersionHeading* versions, size_t count, size_t line) {
  // The last version whose heading comes before the line.
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (versions[middle].line < line) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low == 0 ? 0 : low - 1;
}

// The offset of the release line's successor, or size when there is none.
static size_t ReleaseStart(const char* record, size_t size, bool* found) {
  size_t length = 0;
  *found = false;
  for (size_t at = 0; const char* text = LineAt(record, size, at, &length); at += length + 1) {
    if (IsKeepLine(text, length)) break;
    if (IsReleaseLine(text, length)) {
      *found = true;
      return at + length + 1;
    }
  }
  return size;
}

bool HasReleaseSection(const char* record, size_t size) {
  bool found;
  ReleaseStart(record, size, &found);
  return found;
}

static int FoldedLineOrder(const void* context, size_t a, size_t b) {
  const char* record = static_cast<const char*>(context);
  size_t a_length, b_length;
  const char* a_path = LinePath(record, a, &a_length);
  const char* b_path = LinePath(record, b, &b_length);
  int order = CompareFoldedUtf8(a_path, a_length, b_path, b_length);
  if (order != 0) return order;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Windows holds one file for names that differ only in case: the old
// versions spell a file as the release does, but a record written by hand
// may not, and a file the release still has must never be taken for one
// it dropped.
size_t ListReleaseFiles(const char* record, size_t size, size_t* lines, size_t capacity) {
  bool found;
  size_t count = 0;
  size_t length = 0;
  for (size_t at = ReleaseStart(record, size, &found);
       const char* text = LineAt(record, size, at, &length); at += length + 1) {
    if (IsKeepLine(text, length) || IsPayloadLine(text, length)) break;
    if (count == capacity) return capacity + 1;
    lines[count++] = at;
  }
  SortIndex(lines, count, FoldedLineOrder, record);
  return count;
}

// The first position in lines whose path, folded, is not before key.
static size_t FoldedBound(const char* record, const size_t* lines, size_t count, const char* key,
                          size_t length) {
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    size_t line_length;
    const char* line_path = LinePath(record, lines[middle], &line_length);
    if (CompareFoldedUtf8(line_path, line_length, key, length) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool FindReleasePath(const char* record, const size_t* lines, size_t count, const char* path,
                     size_t length) {
  size_t at = FoldedBound(record, lines, count, path, length);
  if (at == count) return false;
  size_t line_length;
  const char* line_path = LinePath(record, lines[at], &line_length);
  return CompareFoldedUtf8(line_path, line_length, path, length) == 0;
}

bool ReleaseHasFolder(const char* record, const size_t* lines, size_t count, const char* folder,
                      size_t length) {
  if (length == 0 || length > kMaxListedPath) return false;
  // Every path below the folder begins with "folder/", and those come
  // together in the folded order, from the first that is not before it.
  char key[kMaxListedPath + 1];
  memcpy(key, folder, length);
  key[length] = '/';
  size_t at = FoldedBound(record, lines, count, key, length + 1);
  if (at == count) return false;
  size_t line_length;
  const char* line_path = LinePath(record, lines[at], &line_length);
  return StartsWithFolded(line_path, line_length, key, length + 1);
}

size_t ListKeepPatterns(const char* record, size_t size, KeepPattern* patterns, size_t capacity) {
  size_t count = 0;
  size_t length = 0;
  for (size_t at = 0; const char* text = LineAt(record, size, at, &length); at += length + 1) {
    if (!IsKeepLine(text, length)) continue;
    if (count == capacity) break;
    patterns[count++] = {at + kKeepWordLength, length - kKeepWordLength};
  }
  return count;
}

bool MatchesKeptPath(const char* record, const KeepPattern* patterns, size_t count,
                     const char* path, size_t length) {
  for (size_t i = 0; i < count; ++i) {
    if (MatchesKeepPattern(record + patterns[i].offset, patterns[i].length, path, length)) {
      return true;
    }
  }
  return false;
}
