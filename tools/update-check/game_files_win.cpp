/*
 * Reads the player's game folder on Windows with the same calls the updater uses. Files are opened
 * with read, write and delete sharing, and hashed in 64 KiB reads through the win/sha256 state.
 * Sizes come from GetFileAttributesExW and never read the file. LookAtGame builds the full wide
 * path from game_dir and relative and hands it to LookAtGameFile. It returns the UTF-8 form of
 * that path for HashGameFile.
 */
#include <windows.h>

#include <stdio.h>

#include "game_files.h"
#include "utf8_wide.h"
#include "versions/game_file_look.h"
#include "win/wide_text.h"
#include "win/sha256.h"

// Shared for reading and writing: a running game still holds its files, and
// the updater reads them the same way.
static HANDLE OpenGameFile(const std::string& path) {
  return CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool HashGameFile(const std::string& path, unsigned char* digest) {
  HANDLE file = OpenGameFile(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  Sha256 state;
  StartSha256(&state);
  static char buffer[1 << 16];
  DWORD got = 0;
  bool read = true;
  for (;;) {
    read = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
    // A successful read of zero bytes is end of file. A failed read leaves read false, and that
    // false becomes the result even though the digest is still finished.
    if (!read || got == 0) break;
    AddToSha256(&state, buffer, got);
  }
  CloseHandle(file);
  bool hashed = FinishSha256(&state, digest);
  return read && hashed;
}

bool GameFileSize(const std::string& path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// The same look as the updater's, at the path it would build.
GameFileFound LookAtGame(const std::string& game_dir, const std::string& relative,
                         std::string* path, uint64_t* size) {
  *size = 0;
  wchar_t name[2048];
  // A relative path that ToWide cannot put into the 2048-character buffer counts as blocked, not
  // missing.
  if (!ToWide(relative.c_str(), name, sizeof name / sizeof name[0])) return kFoundBlocked;
  std::wstring wide = WideFromUtf8(game_dir);
  // A separator is added only when game_dir lacks one: "C:\Game" and "data\a.dat" give
  // "C:\Game\data\a.dat".
  if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
  wide += name;
  *path = Utf8FromWide(wide);
  unsigned long long found_size = 0;
  GameFileFound found = LookAtGameFile(wide.c_str(), &found_size);
  *size = found_size;
  return found;
}
