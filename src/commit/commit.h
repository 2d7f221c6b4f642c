// The commit: the staged files into the game folder and the game's files
// aside, in one short run of renames that a journal on the disk describes
// before the first of them.
#pragma once

#include <stddef.h>

enum CommitPlan {
  kCommitPlanned,      // the journal is on the disk
  kCommitFolderInWay,  // a folder stands where an entry's file goes: *entry names it
  kCommitUnwritable,   // the journal could not be written; nothing changed
};

// Plans the commit in game_dir of every entry the copy staged, and of the
// files and folders the release dropped, writes the journal and flushes it.
CommitPlan PlanCommit(const char* game_dir, const char** entry);

enum CommitProgress {
  kCommitGoing,     // renames are left
  kCommitFinished,  // the game holds the new release; the staging is gone
  kCommitBlocked,   // a file could not be moved: all is undone, the staging stays
};

// Renames until more_time says the step is over, at least one line a call.
CommitProgress ContinueCommit(bool (*more_time)(void* context), void* context);

// The game file (code page 932) that a blocked commit could not move: its
// path, and its name within the game folder.
const char* BlockedCommitFile();
const char* BlockedCommitName();

// Undoes the renames done so far and removes the journal: the game is as
// it was and the staging stays (for Retry, or to be removed).
bool UndoCommit();

enum RecoveryOutcome {
  kNothingToRecover,  // no journal: a staging folder left without one is removed
  kCommitRecovered,   // a cut commit was finished, or undone, and its staging removed
  kRecoveryBlocked,   // a file could not be moved either way: the journal stays
};

// Run before anything else looks at game_dir: a commit that a crash cut
// short is finished, or undone when a file cannot be moved, so that the
// game is one release again.
RecoveryOutcome RecoverCommit(const char* game_dir);
