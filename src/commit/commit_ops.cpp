/*
 * Carries out or reverses a single journal line as renames between three places: the game file,
 * its copy in the staging's new area, and its place in the old area. Places fills the file-level
 * path buffers for each call, so the redo and undo calls share that state and run one at a time.
 * Each operation checks the disk before renaming, so a line that was cut short can be run again.
 * Every successful rename is counted and reported through commit_rename_hook.
 */
#include "commit/commit_ops.h"

#include <string.h>
#include <windows.h>

#include "commit/stage_paths.h"
#include "text/sjis.h"
#include "win/long_path.h"

void (*commit_rename_hook)(int renames);

// A reset sets the count to 0; any other call adds one. Either way the hook receives the new
// count.
void CountCommitRename(bool reset) {
  static int renames;
  renames = reset ? 0 : renames + 1;
  if (commit_rename_hook != nullptr) commit_rename_hook(renames);
}

void CountCommitOver() {
  if (commit_rename_hook != nullptr) commit_rename_hook(-1);
}

// One line at a time: its three places as wide paths.
static char relative[kMaxJournalPath + 1];
static char narrow[1024];
static wchar_t game_path[1024];
static wchar_t new_path[1024];
static wchar_t old_path[1024];

// The game path is written to blocked before the staged paths are built, so it names the line's
// game file whichever later step fails. Returns false when any of the three paths does not fit.
static bool Places(const char* game_dir, const JournalLine& line, char* blocked) {
  memcpy(relative, line.path, line.length);
  relative[line.length] = '\0';
  bool fit = GamePath(game_dir, relative, blocked, 1024) && ToWidePath(blocked, game_path, 1024);
  fit = fit && StagedPath(game_dir, kStageNew, relative, narrow, sizeof narrow) &&
        ToWidePath(narrow, new_path, 1024);
  return fit && StagedPath(game_dir, kStageOld, relative, narrow, sizeof narrow) &&
         ToWidePath(narrow, old_path, 1024);
}

// Any entry counts, file or folder.
static bool Exists(const wchar_t* path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Windows refuses to move a file that another program has open, but Wine
// does not always: the file is tried for exclusive use first, so that an
// open one stays where it is on both.
static bool FreeToMove(const wchar_t* path) {
  // DELETE access with no sharing fails while another handle has the file open. The flags let a
  // folder be opened, and a reparse point be opened itself rather than its target.
  HANDLE handle = CreateFileW(path, DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

// The folders of relative below the old area, made as needed.
static void MakeOldFolders(const char* game_dir) {
  // Creates the old area, then each folder prefix of relative below it. For "a\b\c.txt" that is
  // old, old\a, then old\a\b. Errors are ignored: a folder already there is fine, and any other
  // failure shows up when the rename fails.
  char folder[1024];
  if (!StageAreaPath(game_dir, kStageOld, folder, sizeof folder)) return;
  size_t base = strlen(folder);
  wchar_t wide[1024];
  if (ToWidePath(folder, wide, 1024)) CreateDirectoryW(wide, nullptr);
  for (size_t i = 0; relative[i] != '\0'; i += CharLength(relative + i)) {
    if (relative[i] != '\\' && relative[i] != '/') continue;
    // Stops when the prefix would not fit in folder.
    if (base + 1 + i >= sizeof folder) return;
    folder[base] = '\\';
    memcpy(folder + base + 1, relative, i);
    folder[base + 1 + i] = '\0';
    if (ToWidePath(folder, wide, 1024)) CreateDirectoryW(wide, nullptr);
  }
}

static bool Move(const wchar_t* from, const wchar_t* to) {
  // Flags 0: an existing target makes the rename fail, so nothing is overwritten.
  if (!MoveFileExW(from, to, 0)) return false;
  CountCommitRename(false);
  return true;
}

// The game's file goes aside, unless it already has.
static bool MoveAside(const char* game_dir) {
  // Nothing to do when the game holds no file, or when an earlier run already moved it to the old
  // area.
  if (!Exists(game_path) || Exists(old_path)) return true;
  if (!FreeToMove(game_path)) return false;
  MakeOldFolders(game_dir);
  return Move(game_path, old_path);
}

bool RedoJournalLine(const char* game_dir, const JournalLine& line, char* blocked) {
  if (!Places(game_dir, line, blocked)) return false;
  switch (line.op) {
    case kOpMakeFolder:
      // A folder already present counts as made.
      return CreateDirectoryW(game_path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    case kOpReplace:
      // With no new file left, it was already moved in; this succeeds only if the game holds
      // something there.
      if (!Exists(new_path)) return Exists(game_path);
      return MoveAside(game_dir) && Move(new_path, game_path);
    case kOpAdd:
      if (!Exists(new_path)) return Exists(game_path);
      return Move(new_path, game_path);
    case kOpDrop:
      return MoveAside(game_dir);
    case kOpRemoveFolder:
      // A folder that still holds a player's file stays.
      RemoveDirectoryW(game_path);
      return true;
  }
  // An op outside the five is refused.
  return false;
}

bool UndoJournalLine(const char* game_dir, const JournalLine& line, char* blocked) {
  if (!Places(game_dir, line, blocked)) return false;
  switch (line.op) {
    case kOpMakeFolder:
      // RemoveDirectoryW fails on a folder that is not empty, which leaves it in place.
      RemoveDirectoryW(game_path);
      return true;
    case kOpReplace:
      // The new file goes back to the staging first, which frees the game path for the old file.
      if (!Exists(new_path) && Exists(game_path) && !Move(game_path, new_path)) return false;
      if (Exists(old_path) && !Exists(game_path)) return Move(old_path, game_path);
      return true;
    case kOpAdd:
      if (!Exists(new_path) && Exists(game_path)) return Move(game_path, new_path);
      return true;
    case kOpDrop:
      if (Exists(old_path) && !Exists(game_path)) return Move(old_path, game_path);
      return true;
    // A removed folder is not made again.
    case kOpRemoveFolder:
      return true;
  }
  return false;
}
