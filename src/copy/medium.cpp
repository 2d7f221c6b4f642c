/*
 * Builds the medium's paths as the user reads them, and tells whether a source's folder has
 * vanished. ReadSourceRoot yields a display-only root. ShownSourcePath puts that root in place of
 * the leading "." of a source path, and FormatCopyFailedText joins both with the destination.
 */
#include "copy/medium.h"

#include <string.h>
#include <windows.h>

#include "text/format.h"
#include "text/texts.h"
#include "text/sjis.h"
#include "win/long_path.h"
#include "win/wide_text.h"

void ReadSourceRoot(char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  wchar_t wide[4096];
  DWORD count = sizeof wide / sizeof wide[0];
  DWORD n = GetCurrentDirectoryW(count, wide);
  // Zero is a failure, and n at or above count means the buffer was too small, so out stays empty.
  if (n == 0 || n >= count) return;
  FromWide(wide, out, size, nullptr);
  RemoveTrailingBackslash(out);
}

void ShownSourcePath(const char* shown_root, const char* source_path, char* out, size_t size) {
  size_t root_length = sizeof kMediumRoot - 1;
  if (strncmp(source_path, kMediumRoot, root_length) == 0) source_path += root_length;
  FormatText(out, size, "%s%s", shown_root, source_path);
}

// The source path is the source folder, one separator and the entry.
bool SourceFolderGone(const char* source_path, const char* entry) {
  size_t path_length = strlen(source_path);
  size_t entry_length = strlen(entry);
  // With "\a" and "a" there is no folder part left to check.
  if (path_length <= entry_length + 1) return false;
  char folder[1024];
  size_t length = path_length - entry_length - 1;
  // This leaves room for the terminator and a possible backslash.
  if (length + 2 > sizeof folder) return false;
  memcpy(folder, source_path, length);
  folder[length] = '\0';
  // A bare drive (E:) would name the drive's current folder.
  if (folder[length - 1] == ':') CopyText(folder + length, 2, "\\");
  wchar_t wide[1024];
  if (!ToWidePath(folder, wide, 1024)) return false;
  DWORD attributes = GetFileAttributesW(wide);
  // A file where the folder was counts as gone.
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FormatCopyFailedText(const char* folder, const char* game_dir, const char* entry, char* out,
                          size_t size) {
  char root[1024];
  char source[1024];
  char shown[1024];
  char dest[1024];
  ReadSourceRoot(root, sizeof root);
  FormatText(source, sizeof source, "%s\\%s\\%s", kMediumRoot, folder, entry);
  ShownSourcePath(root, source, shown, sizeof shown);
  FormatText(dest, sizeof dest, "%s\\%s", game_dir, entry);
  return FormatText(out, size, kTextCopyFailed, shown, dest);
}
