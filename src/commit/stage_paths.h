// Where an update is staged beside the game: one folder of the updater's own
// inside the game folder, on the game's volume, so that moving a staged file
// into place is a rename. Paths in code page 932.
#pragma once

#include <stddef.h>

// The staging folder's name in the game folder.
constexpr char kStageFolderName[] = "~update-stage";

// Whether entry (code page 932, relative) lies in the staging folder, as
// Windows reads its first name: in any case, without the periods and spaces
// that end it. The updater never copies such an entry: the staging would
// overwrite or remove it.
bool EntryInStageFolder(const char* entry);

enum StageArea {
  kStageNew,  // the new files, at their entries' paths
  kStageOld,  // the game's files moved aside by a commit
};

// game_dir\~update-stage. False, with out cut, when it does not fit.
bool StageFolderPath(const char* game_dir, char* out, size_t size);
// game_dir\~update-stage\new or \old.
bool StageAreaPath(const char* game_dir, StageArea area, char* out, size_t size);
// game_dir\~update-stage\new\relative (or \old\relative).
bool StagedPath(const char* game_dir, StageArea area, const char* relative, char* out, size_t size);
// game_dir\~update-stage\journal, or the name it is written under first.
bool JournalPath(const char* game_dir, bool being_written, char* out, size_t size);
// game_dir\relative.
bool GamePath(const char* game_dir, const char* relative, char* out, size_t size);
