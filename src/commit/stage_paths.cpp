/*
 * Builds the staging folder's paths under the game folder and tells whether an entry's first name
 * is that folder. Each path function returns FormatText's result, so false means the path did not
 * fit its buffer. AreaName maps kStageNew to "new" and every other area to "old".
 */
#include "commit/stage_paths.h"

#include "text/format.h"
#include "text/sjis.h"

bool EntryInStageFolder(const char* entry) {
  size_t end = 0;
  // Steps by CharLength so that a trail byte of 0x5C inside a double-byte character does not end
  // the first name.
  while (entry[end] != '\0' && entry[end] != '\\' && entry[end] != '/') {
    end += CharLength(entry + end);
  }
  while (end > 0 && (entry[end - 1] == '.' || entry[end - 1] == ' ')) --end;
  if (end != sizeof kStageFolderName - 1) return false;
  for (size_t i = 0; i < end; ++i) {
    char c = entry[i];
    // Only ASCII letters are folded; any other byte must match exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kStageFolderName[i]) return false;
  }
  return true;
}

static const char* AreaName(StageArea area) {
  return area == kStageNew ? "new" : "old";
}

bool StageFolderPath(const char* game_dir, char* out, size_t size) {
  return FormatText(out, size, "%s\\%s", game_dir, kStageFolderName);
}

bool StageAreaPath(const char* game_dir, StageArea area, char* out, size_t size) {
  return FormatText(out, size, "%s\\%s\\%s", game_dir, kStageFolderName, AreaName(area));
}

bool StagedPath(const char* game_dir, StageArea area, const char* relative, char* out,
                size_t size) {
  return FormatText(out, size, "%s\\%s\\%s\\%s", game_dir, kStageFolderName, AreaName(area),
                    relative);
}

bool JournalPath(const char* game_dir, bool being_written, char* out, size_t size) {
  return FormatText(out, size, "%s\\%s\\%s", game_dir, kStageFolderName,
                    being_written ? "journal.tmp" : "journal");
}

bool GamePath(const char* game_dir, const char* relative, char* out, size_t size) {
  return FormatText(out, size, "%s\\%s", game_dir, relative);
}
