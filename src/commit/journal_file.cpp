/*
 * Puts the journal on the disk and takes it off again. The text is written under a temporary name,
 * flushed, and only then renamed to the journal's name with write-through, so that name appears
 * only on a whole journal. Reading gives back the file whole or fails, and removal simply deletes
 * it. Paths come from JournalPath and are widened before each call.
 */
#include "commit/journal_file.h"

#include <windows.h>

#include "commit/stage_paths.h"
#include "win/long_path.h"

static bool WidePathOf(const char* game_dir, bool being_written, wchar_t* wide) {
  char path[1024];
  return JournalPath(game_dir, being_written, path, sizeof path) && ToWidePath(path, wide, 1024);
}

bool WriteJournalFile(const char* game_dir, const char* text, size_t size) {
  wchar_t temp[1024];
  wchar_t journal[1024];
  if (!WidePathOf(game_dir, true, temp) || !WidePathOf(game_dir, false, journal)) return false;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (size_t done = 0; written && done < size;) {
    // Writes in chunks of at most 1 MiB so each count fits a DWORD.
    DWORD want = size - done > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size - done);
    DWORD put = 0;
    // A short write counts as a failure.
    written = WriteFile(file, text + done, want, &put, nullptr) && put == want;
    done += put;
  }
  // On the disk before any game file moves: a journal that a power cut
  // left without its bytes could not say what to undo.
  written = written && FlushFileBuffers(file);
  if (!CloseHandle(file)) written = false;
  // Replaces any journal left before. Write-through makes the rename return only once it has
  // reached the disk.
  if (written && MoveFileExW(temp, journal, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  // On any failure the temporary file is deleted and no journal name is left pointing at a partial
  // file.
  DeleteFileW(temp);
  return false;
}

bool ReadJournalFile(const char* game_dir, char* text, size_t capacity, size_t* size) {
  wchar_t journal[1024];
  *size = 0;
  if (!WidePathOf(game_dir, false, journal)) return false;
  HANDLE file = CreateFileW(journal, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  // A file larger than capacity is refused before anything is read.
  bool read = GetFileSizeEx(file, &length) && length.QuadPart >= 0 &&
              static_cast<unsigned long long>(length.QuadPart) <= capacity;
  size_t total = 0;
  while (read) {
    DWORD got = 0;
    size_t left = capacity - total;
    DWORD want = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    if (want == 0 || !ReadFile(file, text + total, want, &got, nullptr)) break;
    // Reading stops at the end of the file or when capacity is full.
    if (got == 0) break;
    total += got;
  }
  CloseHandle(file);
  *size = total;
  // The bytes read must equal the size seen at open, so a file that changed length meanwhile
  // fails.
  return read && total == static_cast<unsigned long long>(length.QuadPart);
}

void RemoveJournalFile(const char* game_dir) {
  wchar_t journal[1024];
  if (WidePathOf(game_dir, false, journal)) DeleteFileW(journal);
}
