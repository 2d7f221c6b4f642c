// The game folder's files as the identification finds them, judged one by
// one against the update's new files and the version record's versions.
#pragma once

#include <stddef.h>

#include "preflight/preflight_text.h"
#include "verify/hash_list.h"
#include "versions/identify.h"

struct GameFile {
  GameFileFound found;
  unsigned long long size;
  unsigned char digest[kSha256Size];  // of a carried file, once hashed
};

// Checks and indexes the record HeldVersions gives, if any. False when it
// is malformed.
bool IndexVersionRecord();

// Forgets every judgement and every choice of how a file is built; names of
// files that match nothing go to unknown, of files that the medium cannot
// build for this game (carried only as patches against bytes it lacks) to
// lacking.
void StartJudging(NameList* unknown, NameList* lacking);

// A carried entry (its index in the file list) and its game file, hashed.
// An entry already new is marked so; one to write has its source chosen.
void JudgeCarried(int entry, const GameFile& file);

// Walks the files of the known versions that the update does not carry,
// giving the next one's path in the game folder (game_dir joined to it, code
// page 932) in path; false when none is left. StartJudging and every
// JudgeCarried come first.
bool NextUncarriedPath(const char* game_dir, char* path, size_t size);
// Whether the file NextUncarriedPath gave last is judged by its bytes: the
// release dropped it, and it is removed only when they are a release's.
bool UncarriedWantsBytes();
// The file NextUncarriedPath gave last, sized, and hashed when it wants its
// bytes.
void JudgeUncarried(const GameFile& file);

// The outcome once every file was judged.
IdentifyOutcome GameVerdict();

// The files the release dropped whose bytes are still a release's, one by
// one, as paths in the game folder (code page 932, relative); false when
// none is left. *cursor is 0 at the start.
bool NextDroppedFile(size_t* cursor, char* relative, size_t size);

// The folders that the release no longer has and that held those files,
// deepest first: removed when the removals leave them empty.
bool NextDroppedFolder(size_t* cursor, char* relative, size_t size);
