// The commit's journal: every rename a commit will make, in order, written
// and flushed before the first game file moves, so that the next run can
// finish or undo a commit that a crash cut short. Text, code page 932 paths
// relative to the game folder, LF line ends:
//
//   UPDATE-JOURNAL 1
//   M <folder>   a game folder the commit makes, parents first
//   R <path>     game\path to old\path, then new\path to game\path
//   A <path>     new\path to game\path
//   D <path>     game\path to old\path: a file the release dropped
//   F <folder>   a game folder removed at the end when empty, deepest first
//   END <lines> <bytes>
//
// END counts the lines and bytes before it: a journal cut while it was
// written lacks it, and stands for a commit that never began.
#pragma once

#include <stddef.h>

#include "settings/settings.h"

enum JournalOp : char {
  kOpMakeFolder = 'M',
  kOpReplace = 'R',
  kOpAdd = 'A',
  kOpDrop = 'D',
  kOpRemoveFolder = 'F',
};

// The longest path a line holds: an entry's.
constexpr size_t kMaxJournalPath = kMaxEntryLength;
// Files (replaced or added), dropped files, and folders made and removed.
constexpr size_t kMaxJournalLines = 4 * static_cast<size_t>(kMaxFiles);
constexpr size_t kMaxJournalSize = kMaxJournalLines * (kMaxJournalPath + 3) + 64;

struct JournalWriter {
  char* text;
  size_t size;  // capacity
  size_t used;
  size_t lines;
  bool overflow;  // a line did not fit: the journal is not to be written
};

void StartJournal(JournalWriter* writer, char* text, size_t size);
// False when the path is not one a journal holds, or it does not fit.
bool AddJournalLine(JournalWriter* writer, JournalOp op, const char* path);
// Appends END; false when it does not fit or a line was refused.
bool EndJournal(JournalWriter* writer);

struct JournalLine {
  JournalOp op;
  const char* path;  // not terminated
  size_t length;
};

// Whether text (size bytes) is a whole journal: the header, well-formed
// lines and an END line that counts them, and nothing after it.
bool JournalComplete(const char* text, size_t size);

// Reads the line at *offset (0 at the start: the header is passed over) of
// a complete journal and moves past it. False at END.
bool NextJournalLine(const char* text, size_t size, size_t* offset, JournalLine* line);

// A path a journal line may hold: relative, inside the game folder, no
// control character, at most kMaxJournalPath bytes.
bool JournalPathAcceptable(const char* path, size_t length);
