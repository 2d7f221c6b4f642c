/*
 * Removes and creates the staging folder. Removal goes in order: the new area, the old area, the
 * journal and its temporary file, then the folder itself, which can only go once it is empty.
 * Every deletion is best effort: failures are ignored and anything left stays. Trees are removed
 * through the one static tree_path, which the recursion extends with each name and cuts back on
 * return.
 */
#include "commit/stage_folder.h"

#include <windows.h>

#include "commit/stage_paths.h"
#include "win/long_path.h"

// One tree is removed at a time; the path grows and shrinks in place.
constexpr int kTreePathLength = 32768;
static wchar_t tree_path[kTreePathLength];

static int WideLength(const wchar_t* text) {
  int n = 0;
  while (text[n] != L'\0') ++n;
  return n;
}

// DeleteFileW fails on a read-only file, so that attribute is cleared first.
static void RemoveFileAt(const wchar_t* path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  DeleteFileW(path);
}

// Empties and removes the folder at tree_path (length units long). A
// reparse point is removed itself: what it leads to is never touched.
static void RemoveTreeAt(int length) {
  DWORD attributes = GetFileAttributesW(tree_path);
  // Nothing is there: nothing to remove.
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    RemoveFileAt(tree_path, attributes);
    return;
  }
  // A reparse point is not listed. Three units are needed for "\*" and the terminator.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && length + 3 < kTreePathLength) {
    tree_path[length] = L'\\';
    tree_path[length + 1] = L'*';
    tree_path[length + 2] = L'\0';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(tree_path, &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const wchar_t* name = found.cFileName;
        // Skips "." and "..".
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) {
          continue;
        }
        int name_length = WideLength(name);
        // Names that would not fit are skipped and left in place.
        if (length + 1 + name_length >= kTreePathLength) continue;
        // Copies the terminator too, so tree_path is the child's full path.
        for (int i = 0; i <= name_length; ++i) tree_path[length + 1 + i] = name[i];
        RemoveTreeAt(length + 1 + name_length);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    // Cuts the pattern off so tree_path names this folder again.
    tree_path[length] = L'\0';
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(tree_path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  // Fails when something could not be removed inside, leaving the folder.
  RemoveDirectoryW(tree_path);
}

static void RemoveTree(const char* path) {
  // Uses the full 32768-unit buffer so deep trees can still be reached.
  if (!ToPrefixedWidePath(path, tree_path, kTreePathLength)) return;
  RemoveTreeAt(WideLength(tree_path));
}

static void RemoveFile(const char* path) {
  wchar_t wide[1024];
  if (!ToWidePath(path, wide, 1024)) return;
  DWORD attributes = GetFileAttributesW(wide);
  // Only a file is removed here; a folder at that path is left alone.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    RemoveFileAt(wide, attributes);
  }
}

void RemoveStageFolder(const char* game_dir) {
  char path[1024];
  if (StageAreaPath(game_dir, kStageNew, path, sizeof path)) RemoveTree(path);
  if (StageAreaPath(game_dir, kStageOld, path, sizeof path)) RemoveTree(path);
  // The journal goes with the staging, in both its finished and temporary names.
  if (JournalPath(game_dir, false, path, sizeof path)) RemoveFile(path);
  if (JournalPath(game_dir, true, path, sizeof path)) RemoveFile(path);
  wchar_t wide[1024];
  if (StageFolderPath(game_dir, path, sizeof path) && ToWidePath(path, wide, 1024)) {
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(wide, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    RemoveDirectoryW(wide);
  }
}

bool StageFolderExists(const char* game_dir) {
  char path[1024];
  wchar_t wide[1024];
  if (!StageFolderPath(game_dir, path, sizeof path) || !ToWidePath(path, wide, 1024)) return false;
  // Anything at that path counts, file or folder.
  return GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

// Hidden, so that a player who looks into the game folder during an update
// is not led to touch it.
bool MakeStageFolder(const char* game_dir) {
  // Leftovers are cleared first, since CreateDirectoryW fails when the folder is already there.
  RemoveStageFolder(game_dir);
  char path[1024];
  wchar_t wide[1024];
  if (!StageFolderPath(game_dir, path, sizeof path) || !ToWidePath(path, wide, 1024)) return false;
  if (!CreateDirectoryW(wide, nullptr)) return false;
  SetFileAttributesW(wide, FILE_ATTRIBUTE_HIDDEN);
  if (!StageAreaPath(game_dir, kStageNew, path, sizeof path) || !ToWidePath(path, wide, 1024)) {
    return false;
  }
  // Only the new area is made here; MakeOldFolders makes the old area when a file first goes
  // aside.
  return CreateDirectoryW(wide, nullptr) != 0;
}
