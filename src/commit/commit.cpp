/*
 * Turns the staged copy into a journal of renames, writes that journal to the disk, and then
 * carries out its lines one at a time, undoing them in reverse when one fails. PlanCommit fills
 * the file-level state that the other functions read: the game folder, the journal text and
 * writer, each line's start offset, and the cursor next_line. PlanCommit must succeed before
 * ContinueCommit or UndoCommit is called. RecoverCommit rebuilds the same state from a journal
 * read back from the disk. Lines below next_line are the ones done, and they are the ones
 * UndoCommit reverses.
 */
#include "commit/commit.h"

#include <string.h>
#include <windows.h>

#include "commit/commit_ops.h"
#include "commit/journal.h"
#include "commit/journal_file.h"
#include "commit/stage_folder.h"
#include "commit/stage_paths.h"
#include "copy/copy_paths.h"
#include "copy/entry_folders.h"
#include "copy/medium.h"
#include "run/run_state.h"
#include "settings/settings.h"
#include "sort/index_sort.h"
#include "text/format.h"
#include "text/sjis.h"
#include "versions/game_files.h"
#include "win/long_path.h"

static char journal_text[kMaxJournalSize];
static JournalWriter writer;
// Start offset of each line within journal_text, filled by IndexLines, so that LineAt can parse
// line i again on demand.
static size_t lines[kMaxJournalLines];
static size_t line_count;
// Count of lines redone so far; UndoCommit walks back from here to zero.
static size_t next_line;
static char game[1024];
// Filled by RedoJournalLine with the game path of the line that failed.
static char blocked[1024];
static char entry[kMaxEntryLength + 1];

// The folders that entries need and the game lacks: each a prefix of an
// entry's name, kept as the entry's index and the prefix's length.
constexpr size_t kPrefixUnit = 1024;
static size_t folder_entries[kMaxFiles];
static size_t missing_folders[kMaxFiles];
static size_t missing_count;

// An item packs an entry index and a prefix length as index * kPrefixUnit + length. For example,
// 3079 gives entry 3 and its first 7 bytes. Lengths must stay below kPrefixUnit for this to
// round-trip.
static const char* PrefixText(size_t item, size_t* length) {
  *length = item % kPrefixUnit;
  return settings.files[item / kPrefixUnit].name;
}

// Compares the bytes both prefixes share, and on a tie puts the shorter first. A parent is a
// prefix of its child, so "data" (4) sorts before "data\sub" (8). The same folder reached through
// two entries compares equal, which lets SortUnique keep one copy.
static int PrefixOrder(const void*, size_t a, size_t b) {
  size_t a_length, b_length;
  const char* a_text = PrefixText(a, &a_length);
  const char* b_text = PrefixText(b, &b_length);
  int order = memcmp(a_text, b_text, a_length < b_length ? a_length : b_length);
  if (order != 0) return order;
  return a_length < b_length ? -1 : a_length > b_length ? 1 : 0;
}

// Only a directory counts as present, so a file standing at the folder's place counts as missing.
// A path that cannot be built or widened reports true, so no folder line is planned for it.
static bool FolderExists(const char* name, size_t length) {
  char relative[kMaxEntryLength + 1];
  char path[1024];
  wchar_t wide[1024];
  memcpy(relative, name, length);
  relative[length] = '\0';
  if (!GamePath(game, relative, path, sizeof path) || !ToWidePath(path, wide, 1024)) return true;
  DWORD attributes = GetFileAttributesW(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Filter for EntryFolders: an entry counts only when all its copy paths can be built. The static
// CopyPaths is reused on every call.
static bool Usable(const char* name) {
  static CopyPaths paths;
  return BuildCopyPaths(kMediumRoot, settings.path, game, name, &paths) == kCopyPathsReady;
}

// Every folder an entry lies in that the game lacks, each once, parents
// first. One look per distinct folder when it is there, as it mostly is.
static bool PlanMissingFolders() {
  missing_count = 0;
  size_t folders = EntryFolders(kCopyMask, Usable, folder_entries, kMaxFiles);
  for (size_t f = 0; f < folders; ++f) {
    size_t index = folder_entries[f];
    const char* name = settings.files[index].name;
    size_t separators[kMaxEntryLength];
    size_t count = 0;
    // Steps by CharLength so that the second byte of a code page 932 character that equals '\' is
    // not taken as a separator.
    for (size_t i = 0; name[i] != '\0'; i += CharLength(name + i)) {
      if (name[i] == '\\' || name[i] == '/') separators[count++] = i;
    }
    // Checks from the deepest separator outward and stops at the first folder that exists. For
    // "a\b\c.txt" with only "a" present: "a\b" (length 3) is missing and recorded, then "a"
    // (length 1) exists and ends the walk.
    while (count > 0 && !FolderExists(name, separators[count - 1])) {
      if (missing_count == kMaxFiles) return false;
      missing_folders[missing_count++] = index * kPrefixUnit + separators[--count];
    }
  }
  // Sorting puts parents before children and drops folders shared by several entries.
  missing_count = SortUnique(missing_folders, missing_count, PrefixOrder, nullptr);
  for (size_t i = 0; i < missing_count; ++i) {
    size_t length;
    const char* text = PrefixText(missing_folders[i], &length);
    char folder[kMaxEntryLength + 1];
    memcpy(folder, text, length);
    folder[length] = '\0';
    // These lines are added before any file line, so every folder exists before a file is renamed
    // into it.
    if (!AddJournalLine(&writer, kOpMakeFolder, folder)) return false;
  }
  return true;
}

enum GameEntry { kGameNothing, kGameFile, kGameFolder };

static GameEntry LookAtGameEntry(const char* name) {
  char path[1024];
  wchar_t wide[1024];
  // A path that cannot be built counts as a folder in the way, which stops the plan on that entry.
  if (!GamePath(game, name, path, sizeof path) || !ToWidePath(path, wide, 1024)) {
    return kGameFolder;
  }
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return kGameNothing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kGameFolder : kGameFile;
}

// NextJournalLine leaves offset just past "op, space, path, LF", so the line began 3 + path length
// bytes earlier. With the 17-byte header, "A x\n" leaves offset at 21, and 21 - 1 - 3 = 17.
static void IndexLines() {
  line_count = 0;
  size_t offset = 0;
  JournalLine line;
  while (NextJournalLine(journal_text, writer.used, &offset, &line)) {
    lines[line_count++] = offset - line.length - 3;
  }
}

// Lines are planned in this order: folders to make, then each staged file, then dropped files,
// then dropped folders. Nothing on the disk moves here.
CommitPlan PlanCommit(const char* game_dir, const char** failed_entry) {
  *failed_entry = nullptr;
  CopyText(game, sizeof game, game_dir);
  StartJournal(&writer, journal_text, sizeof journal_text);
  if (!PlanMissingFolders()) return kCommitUnwritable;
  SelectFiles(kCopyMask);
  // NextSelectedFile returns 0 while it yields an entry.
  while (NextSelectedFile(entry, sizeof entry) == 0) {
    GameEntry found = LookAtGameEntry(entry);
    if (found == kGameFolder) {
      *failed_entry = entry;
      return kCommitFolderInWay;
    }
    if (!AddJournalLine(&writer, found == kGameFile ? kOpReplace : kOpAdd, entry)) {
      return kCommitUnwritable;
    }
  }
  char relative[1024];
  size_t cursor = 0;
  while (NextDroppedFile(&cursor, relative, sizeof relative)) {
    if (!AddJournalLine(&writer, kOpDrop, relative)) return kCommitUnwritable;
  }
  cursor = 0;
  while (NextDroppedFolder(&cursor, relative, sizeof relative)) {
    if (!AddJournalLine(&writer, kOpRemoveFolder, relative)) return kCommitUnwritable;
  }
  // EndJournal fails when any earlier line was refused or overflowed, so a journal missing lines
  // is never written.
  if (!EndJournal(&writer) || !WriteJournalFile(game, journal_text, writer.used)) {
    return kCommitUnwritable;
  }
  IndexLines();
  next_line = 0;
  // Tells the hook the journal is on the disk (count 0).
  CountCommitRename(true);
  return kCommitPlanned;
}

// Parses the line again from its recorded start; the text was built or checked whole before
// indexing, so the result is not checked.
static JournalLine LineAt(size_t index) {
  size_t offset = lines[index];
  JournalLine line;
  NextJournalLine(journal_text, writer.used, &offset, &line);
  return line;
}

// The journal goes first: once it is gone the commit is over, and what is
// left of the staging is only to be removed.
static void FinishCommit() {
  RemoveJournalFile(game);
  CountCommitOver();
  RemoveStageFolder(game);
}

// The do-while redoes at least one line per call, even when more_time at once says no. Once the
// last line is done and time remains, the same call finishes.
CommitProgress ContinueCommit(bool (*more_time)(void* context), void* context) {
  do {
    if (next_line == line_count) {
      FinishCommit();
      return kCommitFinished;
    }
    if (!RedoJournalLine(game, LineAt(next_line), blocked)) {
      // Counting the failed line makes UndoCommit undo it too.
      ++next_line;  // it may be half done
      UndoCommit();
      return kCommitBlocked;
    }
    ++next_line;
  } while (more_time(context));
  return kCommitGoing;
}

const char* BlockedCommitFile() {
  return blocked;
}

// Strips the game folder and its backslash: game "C:\G" with blocked "C:\G\data\a.bin" gives
// "data\a.bin". Any other path is returned whole.
const char* BlockedCommitName() {
  size_t length = strlen(game);
  bool inside = strncmp(blocked, game, length) == 0 && blocked[length] == '\\';
  return inside ? blocked + length + 1 : blocked;
}

// Goes on after a failed line so that as much as possible is restored. The journal is removed only
// when every line undid; otherwise it stays for RecoverCommit.
bool UndoCommit() {
  char ignored[1024];
  bool undone = true;
  while (next_line > 0) {
    if (!UndoJournalLine(game, LineAt(--next_line), ignored)) undone = false;
  }
  if (undone) RemoveJournalFile(game);
  return undone;
}

RecoveryOutcome RecoverCommit(const char* game_dir) {
  CopyText(game, sizeof game, game_dir);
  size_t size = 0;
  if (!ReadJournalFile(game, journal_text, sizeof journal_text, &size) ||
      !JournalComplete(journal_text, size)) {
    // A journal cut while it was written: its commit never began.
    if (StageFolderExists(game)) RemoveStageFolder(game);
    return kNothingToRecover;
  }
  // Lets IndexLines and LineAt read the text just loaded.
  writer.used = size;
  IndexLines();
  // Redoes from the first line, since each line does only what is left of it.
  for (next_line = 0; next_line < line_count; ++next_line) {
    if (RedoJournalLine(game, LineAt(next_line), blocked)) continue;
    ++next_line;
    if (!UndoCommit()) return kRecoveryBlocked;
    // Unlike a blocked ContinueCommit, recovery also removes the staging once the game is
    // restored.
    RemoveStageFolder(game);
    return kCommitRecovered;
  }
  FinishCommit();
  return kCommitRecovered;
}
