#include "versions/game_files.h"

#include <string.h>
#include <windows.h>

#include "copy/copy_paths.h"
#include "copy/device_names.h"
#include "settings/settings.h"
#include "sort/index_sort.h"
#include "text/format.h"
#include "verify/medium_proof.h"
#include "versions/payload_plan.h"
#include "win/wide_text.h"

// The record's versions and its file lines ordered by path, built once; the
// release's lines follow the versions' in the same storage, which holds a
// line of each.
static VersionHeading headings[kMaxVersions];
static size_t lines[kMaxVersionFileLines];
static KeepPattern keep[kMaxKeepPatterns];
static unsigned char carried_lines[kMaxVersionFileLines];
static KnownVersions known;
static Identification identification;
static size_t uncarried_cursor;
static UncarriedFile uncarried;
static NameList* unknown_names;
static NameList* lacking_names;
// The dropped files to remove, by their first line in the index; their
// folders that the release no longer has, by the record offset of their
// path and its length.
static size_t removals[kMaxFiles];
static size_t removal_count;
constexpr size_t kFolderUnit = 4096;
static_assert(kMaxListedPath < kFolderUnit, "a folder's length fits its unit");
static size_t dropped_folders[kMaxFiles];
static size_t dropped_folder_count;
static bool folders_listed;

// An uncarried path in the game folder's spelling, relative and joined.
static char relative[kMaxListedPath + 1];
static wchar_t wide[kMaxListedPath + 1];

bool IndexVersionRecord() {
  known = {};
  size_t size = 0;
  const char* record = HeldVersions(&size);
  IndexPayloads(nullptr, 0);
  if (record == nullptr) return true;
  if (FirstMalformedVersionLine(record, size) != 0 || !IndexPayloads(record, size)) return false;
  known.record = record;
  known.size = size;
  known.versions = headings;
  known.version_count = ListVersions(record, size, headings, kMaxVersions);
  known.lines = lines;
  known.line_count = IndexVersionFiles(record, size, lines, kMaxVersionFileLines);
  if (known.line_count > kMaxVersionFileLines) return false;
  known.has_release = HasReleaseSection(record, size);
  size_t room = kMaxVersionFileLines - known.line_count;
  known.release_lines = lines + known.line_count;
  known.release_count = ListReleaseFiles(record, size, lines + known.line_count, room);
  known.keep = keep;
  known.keep_count = ListKeepPatterns(record, size, keep, kMaxKeepPatterns);
  return known.release_count <= room && known.keep_count <= kMaxKeepPatterns;
}

void StartJudging(NameList* unknown, NameList* lacking) {
  unknown_names = unknown;
  lacking_names = lacking;
  ClearNameList(unknown);
  ClearNameList(lacking);
  ClearBuildChoices();
  StartIdentification(&identification, &known, carried_lines);
  uncarried_cursor = 0;
  removal_count = 0;
  folders_listed = false;
}

void JudgeCarried(int entry, const GameFile& file) {
  const char* name = settings.files[entry].name;
  char path[kMaxListedPath + 1];
  unsigned char new_digest[kSha256Size];
  // Every entry was found listed when the medium was proven; one that is
  // not now cannot be judged, and counts as a file that cannot be read.
  bool spelled = GameSpelling(name, path, sizeof path) && NewFileDigest(name, new_digest);
  if (!spelled) path[0] = '\0';
  FileJudgement judged = JudgeCarriedFile(&identification, path, strlen(path), new_digest,
                                          spelled ? file.found : kFoundBlocked, file.digest);
  // A rewritable file the player has is left as it is, as a new one is.
  if (judged == kFileNew || judged == kFileKept) MarkAlreadyNew(entry);
  if (judged == kFileUnknown) AddName(unknown_names, name);
  // A file to write is built from the game's own bytes when a patch was
  // made against them: chosen now, from the digest just read.
  bool written = judged == kFileOld || judged == kFileMissing;
  if (written && ChooseEntryBuild(entry, file.found, file.digest) == kBuildLacking) {
    AddName(lacking_names, name);
  }
}

// The record's spelling (UTF-8, '/') of a path as the game folder's (code
// page 932, '\'). A name that code page 932 cannot spell exactly has no
// file the update could reach: false.
static bool FolderSpelling(const char* path, size_t length, char* out, size_t size) {
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, static_cast<int>(length),
                                  wide, kMaxListedPath);
  if (count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    if (wide[i] == L'/') wide[i] = L'\\';
  }
  BOOL used_default = FALSE;
  int bytes = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, count, out,
                                  static_cast<int>(size) - 1, nullptr, &used_default);
  if (bytes <= 0 || used_default) return false;
  out[bytes] = '\0';
  return true;
}

bool NextUncarriedPath(const char* game_dir, char* path, size_t size) {
  while (NextUncarriedFile(&identification, &uncarried_cursor, &uncarried)) {
    if (FolderSpelling(uncarried.path, uncarried.length, relative, sizeof relative) &&
        FormatText(path, size, "%s\\%s", game_dir, relative)) {
      return true;
    }
  }
  return false;
}

bool UncarriedWantsBytes() {
  return uncarried.dropped && !uncarried.kept;
}

// A commit moves a file by its game path, which a journal line must hold:
// one that does not fit, or that names a device, stays where it is.
static bool Removable() {
  return strlen(relative) <= kMaxEntryLength && IsEntryInsideGameFolder(relative) &&
         !EntryNamesDevice(relative) && removal_count < kMaxFiles;
}

void JudgeUncarried(const GameFile& file) {
  FileJudgement judged;
  if (UncarriedWantsBytes()) {
    judged = JudgeDroppedFile(&identification, &uncarried, file.found, file.digest);
    if (judged == kFileDropped && Removable()) {
      removals[removal_count++] = uncarried.first;
    } else if (judged == kFileDropped) {
      // Kept after all: the game would never be found applied otherwise.
      --identification.dropped_count;
    }
  } else {
    judged = JudgeUncarriedFile(&identification, &uncarried, file.found, file.size);
  }
  if (judged == kFileUnknown) AddName(unknown_names, relative);
}

IdentifyOutcome GameVerdict() {
  return IdentificationOutcome(&identification);
}

static const char* PathOfLine(size_t position, size_t* length) {
  VersionFile line;
  ReadVersionFile(known.record, known.lines[position], &line);
  *length = line.path_length;
  return known.record + line.path_offset;
}

bool NextDroppedFile(size_t* cursor, char* out, size_t size) {
  while (*cursor < removal_count) {
    size_t length;
    const char* path = PathOfLine(removals[(*cursor)++], &length);
    if (FolderSpelling(path, length, out, size)) return true;
  }
  return false;
}

static const char* FolderText(size_t item, size_t* length) {
  *length = item % kFolderUnit;
  return known.record + item / kFolderUnit;
}

static size_t Depth(const char* text, size_t length) {
  size_t depth = 0;
  for (size_t i = 0; i < length; ++i) depth += text[i] == '/';
  return depth;
}

// Deepest first, so that a folder is tried once the ones inside it are.
static int FolderOrder(const void*, size_t a, size_t b) {
  size_t a_length, b_length;
  const char* a_text = FolderText(a, &a_length);
  const char* b_text = FolderText(b, &b_length);
  size_t a_depth = Depth(a_text, a_length);
  size_t b_depth = Depth(b_text, b_length);
  if (a_depth != b_depth) return a_depth > b_depth ? -1 : 1;
  return ComparePaths(a_text, a_length, b_text, b_length);
}

// Every folder above a removed file that no file of the release lies in.
static void ListDroppedFolders() {
  dropped_folder_count = 0;
  for (size_t i = 0; i < removal_count; ++i) {
    size_t length;
    const char* path = PathOfLine(removals[i], &length);
    size_t offset = static_cast<size_t>(path - known.record);
    for (size_t end = length; end > 0; --end) {
      if (path[end - 1] != '/') continue;
      size_t folder = end - 1;
      if (ReleaseHasFolder(known.record, known.release_lines, known.release_count, path, folder)) {
        break;
      }
      if (dropped_folder_count == kMaxFiles) return;
      dropped_folders[dropped_folder_count++] = offset * kFolderUnit + folder;
    }
  }
  dropped_folder_count = SortUnique(dropped_folders, dropped_folder_count, FolderOrder, nullptr);
}

bool NextDroppedFolder(size_t* cursor, char* out, size_t size) {
  if (*cursor == 0 && !folders_listed) {
    ListDroppedFolders();
    folders_listed = true;
  }
  while (*cursor < dropped_folder_count) {
    size_t length;
    const char* text = FolderText(dropped_folders[(*cursor)++], &length);
    if (FolderSpelling(text, length, out, size) && strlen(out) <= kMaxEntryLength) return true;
  }
  return false;
}
