#include "versions/identify.h"

#include <string.h>

static bool Kept(const KnownVersions& known, const char* path, size_t length) {
  return MatchesKeptPath(known.record, known.keep, known.keep_count, path, length);
}

void StartIdentification(Identification* id, const KnownVersions* known, unsigned char* carried) {
  id->known = *known;
  id->carried = carried;
  id->carried_count = 0;
  id->carried_new = 0;
  id->carried_kept = 0;
  id->dropped_count = 0;
  id->unknown_count = 0;
  id->telling = 0;
  for (size_t v = 0; v < kMaxVersions; ++v) {
    id->contradicted[v] = false;
    id->agreed[v] = 0;
    id->listed[v] = 0;
    id->own[v] = 0;
  }
  if (known->record == nullptr) return;
  if (carried != nullptr) memset(carried, 0, known->line_count);
  // A rewritable file is no sign of the game either way, so a version is
  // known by its other files.
  for (size_t position = 0; position < known->line_count; ++position) {
    VersionFile file;
    ReadVersionFile(known->record, known->lines[position], &file);
    if (Kept(*known, known->record + file.path_offset, file.path_length)) continue;
    ++id->listed[VersionOfLine(known->versions, known->version_count, known->lines[position])];
  }
}

static size_t LineVersion(const Identification* id, size_t position) {
  return VersionOfLine(id->known.versions, id->known.version_count, id->known.lines[position]);
}

// Whether the file line at position agrees with a present file: by digest
// when it is carried, by size when not.
static bool LineAgrees(const Identification* id, size_t position, const unsigned char* digest,
                       uint64_t size) {
  VersionFile file;
  ReadVersionFile(id->known.record, id->known.lines[position], &file);
  return digest != nullptr ? memcmp(file.digest, digest, kSha256Size) == 0 : file.size == size;
}

// Counts a present file against the versions that list it, positions
// [first, end) of the index. A version whose file it is not is contradicted
// unless the file is new. Agreement is counted only when it tells versions
// apart: a file that every version shares says nothing of which one is
// there. True when some version has it.
static bool Tally(Identification* id, size_t first, size_t end, const unsigned char* digest,
                  uint64_t size, bool is_new) {
  size_t agreeing = 0;
  for (size_t position = first; position < end; ++position) {
    if (LineAgrees(id, position, digest, size)) {
      ++agreeing;
      ++id->own[LineVersion(id, position)];
    } else if (!is_new) {
      id->contradicted[LineVersion(id, position)] = true;
    }
  }
  if (agreeing == 0 || agreeing == id->known.version_count) return agreeing > 0;
  for (size_t position = first; position < end; ++position) {
    if (LineAgrees(id, position, digest, size)) ++id->agreed[LineVersion(id, position)];
  }
  return true;
}

// Whether every version lists the path at [first, end) with exactly these
// bytes: a file that the update would not have to carry, and that says
// nothing of which release the folder holds.
static bool EveryVersionHolds(const Identification* id, size_t first, size_t end,
                              const unsigned char* digest) {
  if (end - first != id->known.version_count) return false;
  for (size_t position = first; position < end; ++position) {
    if (!LineAgrees(id, position, digest, 0)) return false;
  }
  return true;
}

FileJudgement JudgeCarriedFile(Identification* id, const char* path, size_t length,
                               const unsigned char* new_digest, GameFileFound found,
                               const unsigned char* digest) {
  ++id->carried_count;
  const KnownVersions& known = id->known;
  bool kept = known.record != nullptr && Kept(known, path, length);
  bool is_new = found == kFoundFile && memcmp(digest, new_digest, kSha256Size) == 0;
  if (is_new && !kept) ++id->carried_new;
  if (known.record == nullptr) {
    return found == kFoundNothing ? kFileMissing : is_new ? kFileNew : kFileOld;
  }
  size_t first, end;
  FindVersionPath(known.record, known.lines, known.line_count, path, length, &first, &end);
  for (size_t position = first; position < end; ++position) id->carried[position] = 1;
  if (found == kFoundNothing) return kFileMissing;
  // The player's own copy, whatever it holds: not a sign of any version.
  if (kept) {
    ++id->carried_kept;
    return kFileKept;
  }
  if (found == kFoundBlocked) {
    ++id->unknown_count;
    return kFileUnknown;
  }
  bool is_old = Tally(id, first, end, digest, 0, is_new);
  if ((is_new || is_old) && !(is_new && EveryVersionHolds(id, first, end, digest))) ++id->telling;
  if (is_new) return kFileNew;
  if (is_old) return kFileOld;
  ++id->unknown_count;
  return kFileUnknown;
}

bool NextUncarriedFile(const Identification* id, size_t* cursor, UncarriedFile* file) {
  const KnownVersions& known = id->known;
  if (known.record == nullptr) return false;
  while (*cursor < known.line_count) {
    size_t first = *cursor;
    size_t length;
    VersionFile line;
    ReadVersionFile(known.record, known.lines[first], &line);
    const char* path = known.record + line.path_offset;
    length = line.path_length;
    size_t end = first + 1;
    while (end < known.line_count) {
      VersionFile next;
      ReadVersionFile(known.record, known.lines[end], &next);
      if (ComparePaths(known.record + next.path_offset, next.path_length, path, length) != 0) {
        break;
      }
      ++end;
    }
    *cursor = end;
    if (id->carried[first]) continue;
    bool dropped = known.has_release && !FindReleasePath(known.record, known.release_lines,
                                                         known.release_count, path, length);
    *file = {first, end, path, length, dropped, Kept(known, path, length)};
    return true;
  }
  return false;
}

FileJudgement JudgeUncarriedFile(Identification* id, const UncarriedFile* file, GameFileFound found,
                                 uint64_t size) {
  if (file->kept) return kFileKept;
  if (found == kFoundNothing) return kFileMissing;
  // No size to compare, and no version has a folder there.
  if (found == kFoundBlocked) {
    ++id->unknown_count;
    return kFileUnknown;
  }
  if (Tally(id, file->first, file->end, nullptr, size, false)) return kFileOld;
  ++id->unknown_count;
  return kFileUnknown;
}

FileJudgement JudgeDroppedFile(Identification* id, const UncarriedFile* file, GameFileFound found,
                               const unsigned char* digest) {
  if (found == kFoundNothing) return kFileMissing;
  // Only a dropped file whose bytes are a release's is the release's to
  // remove; a file the release still has is never taken for one.
  if (file->kept || !file->dropped || found == kFoundBlocked) return kFileKept;
  bool own = false;
  for (size_t position = file->first; position < file->end && !own; ++position) {
    own = LineAgrees(id, position, digest, 0);
  }
  if (!own) return kFileKept;
  Tally(id, file->first, file->end, digest, 0, false);
  ++id->telling;
  ++id->dropped_count;
  return kFileDropped;
}

// A file's bytes identify a release; sizes alone prove little file by file,
// but most of one version's files at their sizes do. A few left-out files
// (an optional part) still leave the game evident, while a wrong folder (the
// one above the game, one inside it, a folder of saves) holds none of them,
// or only one that every version shares, such as a read-me.
bool GameEvident(const Identification* id) {
  if (id->known.record == nullptr || id->telling > 0) return true;
  for (size_t v = 0; v < id->known.version_count; ++v) {
    if (id->listed[v] > 0 && 2 * id->own[v] >= id->listed[v]) return true;
  }
  return false;
}

IdentifyOutcome IdentificationOutcome(const Identification* id) {
  // Only a record names what is unknown; without one nothing is refused.
  if (id->unknown_count > 0 || !GameEvident(id)) return kIdentifyRefuse;
  // No carried file at all is applied too: there is nothing to copy.
  if (id->carried_new + id->carried_kept == id->carried_count && id->dropped_count == 0) {
    return kIdentifyApplied;
  }
  return kIdentifyUpdate;
}

bool VersionMatches(const Identification* id, size_t version) {
  return version < id->known.version_count && !id->contradicted[version] && id->own[version] > 0 &&
         GameEvident(id);
}

bool VersionSeen(const Identification* id, size_t version) {
  return version < id->known.version_count && id->agreed[version] > 0;
}
