// Any bytes as update.versions: the reader stays within the input, accepts
// only records whose index finds every line of each path once per version
// and whose release and keep patterns it finds again, and a folder made of
// a record's own files is never refused, nor loses a file the release has.
// Its payload lines lie after the release, in order, each found again, and
// a patch is chosen for a game that holds its old bytes.
#include <stdint.h>
#include <string.h>

#include "fuzz_check.h"
#include "versions/identify.h"
#include "versions/keep_pattern.h"
#include "versions/payload_lines.h"

// Inputs are cut at fuzz.sh's max_len; larger ones are skipped.
constexpr size_t kMaxInput = 1 << 16;
static VersionHeading versions[kMaxVersions];
static size_t lines[kMaxInput / kMinVersionFileLine + 1];
static size_t release[kMaxInput / kMinVersionFileLine + 1];
static unsigned char carried[sizeof lines / sizeof lines[0]];
static KeepPattern keep[kMaxKeepPatterns];
static size_t payloads[kMaxInput / 16 + 1];
static const char kReleaseLine[] = "\nrelease\n";
static const char kKeepWord[] = "keep ";

static size_t CountLines(const char* record, size_t size) {
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) count += record[i] == '\n';
  return count;
}

static size_t ReleaseLineAt(const char* record, size_t size) {
  for (size_t at = 0; at + 9 <= size; ++at) {
    if (memcmp(record + at, kReleaseLine, 9) == 0) return at + 1;
  }
  return size;
}

static void CheckIndex(const char* record, size_t size, size_t version_count, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    VersionFile file;
    ReadVersionFile(record, lines[i], &file);
    Check(file.path_offset > lines[i] && file.path_offset + file.path_length < size,
          "the path lies within the record");
    Check(record[file.path_offset + file.path_length] == '\n', "the path ends its line");
    size_t version = VersionOfLine(versions, version_count, lines[i]);
    Check(version < version_count && versions[version].line < lines[i] &&
              (version + 1 == version_count || versions[version + 1].line > lines[i]),
          "the line belongs to the version above it");
    size_t first, end;
    FindVersionPath(record, lines, count, record + file.path_offset, file.path_length, &first,
                    &end);
    Check(first <= i && i < end, "the lookup finds the line");
    if (i + 1 < end) {
      Check(VersionOfLine(versions, version_count, lines[i + 1]) > version,
            "one line per version, in version order");
    }
    if (end < count) {
      VersionFile after;
      ReadVersionFile(record, lines[end], &after);
      Check(ComparePaths(record + after.path_offset, after.path_length, record + file.path_offset,
                         file.path_length) > 0,
            "the range holds every line of the path");
    }
  }
}

// Every release file is found, in its own spelling, and so are its folders;
// the lines lie after the release line and before the keep patterns.
static void CheckRelease(const char* record, size_t size, size_t release_line, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Check(release[i] > release_line, "a release line follows the release heading");
    VersionFile file;
    ReadVersionFile(record, release[i], &file);
    const char* path = record + file.path_offset;
    Check(file.path_offset + file.path_length < size, "the release path lies within the record");
    Check(FindReleasePath(record, release, count, path, file.path_length),
          "the release finds its own file");
    for (size_t k = 0; k < file.path_length; ++k) {
      if (path[k] == '/') {
        Check(ReleaseHasFolder(record, release, count, path, k), "the release has its folders");
      }
    }
  }
}

static void CheckKeeps(const char* record, size_t size, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char* pattern = record + keep[i].offset;
    Check(keep[i].offset >= 5 && keep[i].offset + keep[i].length < size &&
              memcmp(pattern - 5, kKeepWord, 5) == 0 && pattern[keep[i].length] == '\n',
          "a pattern is the rest of its keep line");
    Check(KeepPatternAcceptable(pattern, keep[i].length), "a kept pattern is acceptable");
    bool wild = memchr(pattern, '*', keep[i].length) != nullptr;
    bool folder = pattern[keep[i].length - 1] == '/';
    // A plain pattern matches itself (a file) or what lies below (a folder).
    if (!wild && !folder) {
      Check(MatchesKeepPattern(pattern, keep[i].length, pattern, keep[i].length),
            "a plain pattern matches its own path");
    }
    if (!wild && folder) {
      Check(!MatchesKeepPattern(pattern, keep[i].length, pattern, keep[i].length - 1),
            "a folder pattern does not match the folder itself");
    }
    for (size_t j = 0; j < i; ++j) {
      Check(keep[j].length != keep[i].length ||
                memcmp(record + keep[j].offset, pattern, keep[i].length) != 0,
            "patterns are unique");
    }
  }
}

// Each payload line lies after the release's files, names a payload below
// update.payloads/ and ends with its path; a lookup of its path finds it,
// and the choice for a game holding a patch's old bytes is that patch.
static void CheckPayloads(const char* record, size_t size, size_t release_line, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Check(payloads[i] > release_line, "a payload line follows the release heading");
    PayloadLine line;
    ReadPayloadLine(record, payloads[i], &line);
    Check(line.path_offset + line.path_length < size &&
              record[line.path_offset + line.path_length] == '\n',
          "the path ends its line");
    Check(line.name_offset > payloads[i] &&
              line.name_offset + line.name_length < line.path_offset &&
              memcmp(record + line.name_offset, kPayloadFolder, kPayloadFolderLength) == 0,
          "the payload lies below its folder");
    const char* path = record + line.path_offset;
    size_t first, end;
    FindPayloadPath(record, payloads, count, path, line.path_length, &first, &end);
    Check(first <= i && i < end, "the lookup finds the line");
    if (i > 0) {
      PayloadLine before;
      ReadPayloadLine(record, payloads[i - 1], &before);
      Check(PayloadLineFollows(record, before, line), "the lines come in their order");
    }
    BuildChoice choice = ChooseBuild(record, payloads, count, path, line.path_length, kFoundFile,
                                     line.old_digest, false);
    if (line.kind == kPatchLine) {
      Check(choice.source == kBuildPatch && choice.line == payloads[i],
            "a game with the old bytes is patched");
    } else {
      Check(choice.source == kBuildPatch ||
                (choice.source == kBuildWhole && choice.line == payloads[i]),
            "a path with a whole payload is never lacking");
    }
  }
}

// Every other path carried with its first version's bytes, the rest present
// at their first version's size, or with its bytes when the release dropped
// it: each file is some version's own. Nothing matches no version, a file
// the release still has is never dropped, and only a kept path is kept.
static void CheckOwnFilesPass(const char* record, const KnownVersions& known) {
  Identification id;
  StartIdentification(&id, &known, carried);
  bool carry = true;
  bool shown = false;  // a carried file of an old version, not kept, is there
  for (size_t i = 0; i < known.line_count;) {
    VersionFile file;
    ReadVersionFile(record, lines[i], &file);
    const char* path = record + file.path_offset;
    size_t first, end;
    FindVersionPath(record, lines, known.line_count, path, file.path_length, &first, &end);
    if (carry) {
      unsigned char new_digest[kSha256Size];
      memcpy(new_digest, file.digest, kSha256Size);
      new_digest[0] ^= 1;
      FileJudgement judged =
          JudgeCarriedFile(&id, path, file.path_length, new_digest, kFoundFile, file.digest);
      bool kept = MatchesKeptPath(record, keep, known.keep_count, path, file.path_length);
      Check(judged == (kept ? kFileKept : kFileOld), "a version's own bytes are old");
      shown = shown || !kept;
    }
    carry = !carry;
    i = end;
  }
  size_t cursor = 0;
  UncarriedFile uncarried;
  while (NextUncarriedFile(&id, &cursor, &uncarried)) {
    VersionFile file;
    ReadVersionFile(record, lines[uncarried.first], &file);
    bool in_release = FindReleasePath(record, known.release_lines, known.release_count,
                                      uncarried.path, uncarried.length);
    Check(uncarried.dropped == (known.has_release && !in_release), "dropped means not released");
    Check(uncarried.kept ==
              MatchesKeptPath(record, keep, known.keep_count, uncarried.path, uncarried.length),
          "kept means a pattern matches");
    FileJudgement judged;
    if (uncarried.dropped && !uncarried.kept) {
      judged = JudgeDroppedFile(&id, &uncarried, kFoundFile, file.digest);
      Check(judged == kFileDropped, "a dropped file with a version's bytes is removed");
      shown = true;
    } else {
      judged = JudgeUncarriedFile(&id, &uncarried, kFoundFile, file.size);
      Check(judged == (uncarried.kept ? kFileKept : kFileOld), "a version's own size is old");
    }
  }
  Check(id.unknown_count == 0, "no own file is unknown");
  Check(!shown || IdentificationOutcome(&id) != kIdentifyRefuse,
        "a folder of own files is not refused");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  // The input's own buffer, exactly size bytes: a read past it is reported.
  const char* record = reinterpret_cast<const char*>(data);
  size_t malformed = FirstMalformedVersionLine(record, size);
  size_t line_count = CountLines(record, size);
  Check(malformed <= line_count + 1, "the malformed line is a line of the record");
  if (malformed != 0) return 0;
  Check(size > 0 && record[size - 1] == '\n', "a record ends with a line feed");
  Check(memchr(record, '\r', size) == nullptr, "a record holds no carriage return");
  size_t version_count = ListVersions(record, size, versions, kMaxVersions);
  Check(version_count >= 1 && version_count <= kMaxVersions, "one to the most versions");
  for (size_t v = 0; v < version_count; ++v) {
    Check(versions[v].label_length >= 1 && versions[v].label_length <= kMaxVersionLabel,
          "a label's length");
    for (size_t w = 0; w < v; ++w) {
      Check(versions[w].label_length != versions[v].label_length ||
                memcmp(record + versions[w].label_offset, record + versions[v].label_offset,
                       versions[v].label_length) != 0,
            "labels are unique");
    }
  }
  KnownVersions known = {};
  known.record = record;
  known.size = size;
  known.versions = versions;
  known.version_count = version_count;
  known.lines = lines;
  known.line_count = IndexVersionFiles(record, size, lines, sizeof lines / sizeof lines[0]);
  known.has_release = HasReleaseSection(record, size);
  size_t release_line = ReleaseLineAt(record, size);
  Check(known.has_release == (release_line < size), "the release heading is found");
  known.release_lines = release;
  known.release_count = ListReleaseFiles(record, size, release, sizeof release / sizeof release[0]);
  known.keep = keep;
  known.keep_count = ListKeepPatterns(record, size, keep, kMaxKeepPatterns);
  Check(known.keep_count <= kMaxKeepPatterns, "at most the most patterns");
  size_t payload_count =
      ListPayloadLines(record, size, payloads, sizeof payloads / sizeof payloads[0]);
  Check(payload_count <= kMaxPayloadLines, "at most the most payload lines");
  Check(payload_count == 0 || known.has_release, "payloads build a release");
  Check(known.line_count + known.release_count + known.keep_count + version_count + payload_count +
                (known.has_release ? 1 : 0) ==
            line_count,
        "every line is a version's file, the release's, a pattern or a heading");
  CheckIndex(record, size, version_count, known.line_count);
  CheckRelease(record, size, release_line, known.release_count);
  CheckKeeps(record, size, known.keep_count);
  CheckPayloads(record, size, release_line, payload_count);
  CheckOwnFilesPass(record, known);
  return 0;
}
