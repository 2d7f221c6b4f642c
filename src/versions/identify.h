// Which known version a game folder holds, judged one file at a time so that
// the caller may read the folder in steps. No file access here: the caller
// hashes or sizes each file and hands the result in, so the updater and
// update-check reach the same verdict on the same folder.
//
// Paths are the game-relative spelling of update.versions and update.sha256:
// UTF-8, '/' between names.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "versions/version_record.h"

// A well-formed record with the indexes the reader made of it. A null record
// stands for a medium that has none: it knows no old version, so it refuses
// nothing. Without a release section nothing counts as dropped; without
// keep patterns nothing is kept.
struct KnownVersions {
  const char* record;
  size_t size;
  const VersionHeading* versions;  // ListVersions
  size_t version_count;
  const size_t* lines;  // IndexVersionFiles
  size_t line_count;
  const size_t* release_lines;  // ListReleaseFiles
  size_t release_count;
  bool has_release;
  const KeepPattern* keep;  // ListKeepPatterns
  size_t keep_count;
};

// What a reader found at a game file's path. Each program reads the disk in
// its own way; their findings meet here, so that both judge alike.
enum GameFileFound {
  kFoundNothing,  // no such file, or a name that no Windows folder can hold
  kFoundFile,     // a file, its size known (and its digest, when carried)
  kFoundBlocked,  // a folder in its place, or a file that cannot be looked at or read whole
};

enum FileJudgement {
  kFileNew,      // holds the update's bytes: nothing to copy
  kFileOld,      // is that file of a known version (without a record: any other bytes)
  kFileMissing,  // not in the folder; a carried one is copied
  kFileUnknown,  // matches no known version
  kFileKept,     // the player's: a rewritable file, or a dropped one changed; left alone
  kFileDropped,  // the release no longer has it and it holds a known version's bytes: removed
};

enum IdentifyOutcome {
  kIdentifyRefuse,   // some file matches no known version, or none shows the game is there
  kIdentifyApplied,  // every carried file is present and new or kept, and nothing is dropped
  kIdentifyUpdate,   // copy the carried files that are not new or kept, remove the dropped
};

struct Identification {
  KnownVersions known;
  unsigned char* carried;  // one flag per index line: a carried file has that path
  size_t carried_count;
  size_t carried_new;
  size_t carried_kept;
  size_t dropped_count;  // files judged kFileDropped
  size_t unknown_count;
  // Per version: a present file has other bytes (or size) than it lists.
  bool contradicted[kMaxVersions];
  // Per version: present files that are exactly its own and not every
  // version's (new bytes aside).
  size_t agreed[kMaxVersions];
  // Per version: the files it lists (rewritable ones aside), and those
  // present as it lists them.
  size_t listed[kMaxVersions];
  size_t own[kMaxVersions];
  // Present carried files whose bytes are a known release's, new or old,
  // unless every version and the update hold those very bytes.
  size_t telling;
};

// Starts a judgement of a folder against known. carried: storage for
// known->line_count flags (unused without a record).
void StartIdentification(Identification* id, const KnownVersions* known, unsigned char* carried);

// Judges a file the update carries. new_digest: its digest on the medium;
// digest: the game file's, read when found is kFoundFile. A blocked file
// matches no known version with a record, and is simply copied without one.
// A rewritable file (a keep pattern matches it) is kept whenever something
// stands there, and installed only when nothing does; it is no evidence
// either way. Every carried file is judged before the first
// NextUncarriedFile.
FileJudgement JudgeCarriedFile(Identification* id, const char* path, size_t length,
                               const unsigned char* new_digest, GameFileFound found,
                               const unsigned char* digest);

// A path of the known versions that no carried file has: positions
// [first, end) of its lines in the index.
struct UncarriedFile {
  size_t first;
  size_t end;
  const char* path;
  size_t length;
  bool dropped;  // the record has a release section, and no file of it is this one
  bool kept;     // a keep pattern matches it
};

// Steps *cursor (0 at the start) to the next uncarried path, in byte order.
// False when there is none left.
bool NextUncarriedFile(const Identification* id, size_t* cursor, UncarriedFile* file);

// Judges an uncarried file by its size alone (size read when found is
// kFoundFile). A kept one is kFileKept, unlooked at: the caller need not
// read the disk for it. A dropped one is judged by JudgeDroppedFile instead.
FileJudgement JudgeUncarriedFile(Identification* id, const UncarriedFile* file, GameFileFound found,
                                 uint64_t size);

// Judges a dropped file that is not kept by its bytes (digest, read when
// found is kFoundFile): kFileDropped when they are some known version's own
// for that path (evidence, like a carried file of an old version), kFileKept
// when they are other bytes or the file cannot be read (the player's: never
// removed, never a reason to refuse), kFileMissing when nothing is there.
FileJudgement JudgeDroppedFile(Identification* id, const UncarriedFile* file, GameFileFound found,
                               const unsigned char* digest);

// Whether the present files show that the folder holds the game: a carried
// file with a release's bytes, or at least half of some version's files as
// it lists them. Always true without a record.
bool GameEvident(const Identification* id);

// The verdict once every file is judged: refuse before applied before update.
// A folder with a dropped file left is not yet the release.
IdentifyOutcome IdentificationOutcome(const Identification* id);

// Whether the game is evident, version's own files are there and no present
// file contradicts it:
// each is its own file (by digest when carried, by size otherwise) or, when
// carried, new.
bool VersionMatches(const Identification* id, size_t version);

// Whether some present file is version's own and tells it from another
// known version: with no version matching, the versions a folder lies
// between.
bool VersionSeen(const Identification* id, size_t version);
