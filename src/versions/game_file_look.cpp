#include "versions/game_file_look.h"

#include <windows.h>

// A name that Windows cannot hold (what?.txt, made on another system) is no
// file of the game's here, as a name that is not there. Anything else that
// keeps the file from being looked at leaves a file that matches nothing:
// guessing that it is absent would let the update write over it.
GameFileFound LookAtGameFile(const wchar_t* path, unsigned long long* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  *size = 0;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_INVALID_NAME
               ? kFoundNothing
               : kFoundBlocked;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kFoundBlocked;
  *size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return kFoundFile;
}
