// The renames a journal line stands for, done or undone. Each looks at the
// disk first and does only what is left, so a line may be done or undone
// again after a crash cut it short.
#pragma once

#include "commit/journal.h"

// Does what line says, in the game folder game_dir (code page 932). False
// when a rename fails; *blocked then names the game file that could not be
// moved (1024 bytes).
bool RedoJournalLine(const char* game_dir, const JournalLine& line, char* blocked);

// Undoes line, as far as it was done. False when a rename fails.
bool UndoJournalLine(const char* game_dir, const JournalLine& line, char* blocked);

// Called after every rename of a game file a commit makes, with their count
// so far, with 0 once the journal is on the disk, and with -1 once it is
// removed. Null in the shipped program; a test build ends the process there
// or times the commit.
extern void (*commit_rename_hook)(int renames);
void CountCommitRename(bool reset);
void CountCommitOver();
