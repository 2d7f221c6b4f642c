// What update-pack found and did, and its two report forms.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "check_report.h"

// kChanged when some old version holds the file with other bytes, kNew
// when the old versions that hold it at all hold it as it is.
enum class FileStatus { kNew, kChanged };

// How a file travels on a medium packed with --delta: as it is under the
// PATH folder, as a compressed whole payload, or only as patches against
// the old copies (no form for a game that lacks it).
enum class FileForm { kStored, kWhole, kDeltaOnly };

// One distinct old copy of a carried file (by digest) and the versions
// that hold it.
struct OldCopy {
  std::string digest;  // 64 lowercase hex digits
  uint64_t size;
  std::string file;  // where to read it: OLD_DIR and the version's own spelling
  std::vector<std::string> labels;
  std::string payload;       // update.payloads/<n>.zst of its kept patch; empty without one
  uint64_t patch_bytes = 0;  // the patch as made; 0 when none was made
};

// One file of NEW_DIR that goes on the medium.
struct PackedFile {
  std::string path;   // below NEW_DIR, '/' between names
  std::string entry;  // the file-list line: code page 932, '\' between names
  FileStatus status = FileStatus::kNew;
  uint64_t size = 0;
  std::vector<std::string> new_against;      // labels of the old versions without it
  std::vector<std::string> changed_against;  // labels of those that hold other bytes
  bool user_data = false;  // a --user-data pattern matches it: installed only where missing
  std::string digest;      // the new bytes' SHA-256, hex; empty without --old
  std::vector<OldCopy> old_copies;  // in byte order of their digests; with --old only
  // With --delta: the form chosen, and the whole payload when there is one.
  FileForm form = FileForm::kStored;
  std::string whole_payload;   // update.payloads/<n>.zst; empty when stored or delta-only
  uint64_t carried_bytes = 0;  // what the file takes on the medium: stored or payloads
};

// One file of an old version, as update.versions lists it.
struct RecordedFile {
  std::string path;  // below the game folder, UTF-8, '/' between names
  uint64_t size;
  std::string digest;  // 64 lowercase hex digits
};

// One --old folder.
struct PackedVersion {
  std::string label;  // the folder's own name, UTF-8
  std::string dir;    // as given
  std::vector<RecordedFile> files;
  // Its files that NEW_DIR lacks and no --user-data pattern matches, as the
  // record spells them: the update removes each where it holds these bytes.
  std::vector<std::string> loses;
};

struct PackProblem {
  std::string where;  // the file or option it is about, UTF-8
  Severity severity;
  std::string code;
  std::string message;  // UTF-8
};

struct PackReport {
  std::string new_dir, medium_dir;      // as given
  std::vector<PackedVersion> versions;  // one per --old, in their order
  std::vector<RecordedFile> release;    // every file of NEW_DIR the record lists, in path order
  std::vector<std::string> user_data;   // --user-data patterns, UTF-8, each once
  std::vector<PackedFile> files;        // in the order of the file list
  int unchanged = 0;                    // files of NEW_DIR that every old version holds as they are
  // Files that some version loses, once each, in the order the versions
  // hold them.
  std::vector<std::string> removed;
  std::string record;  // update.versions; empty without --old
  std::vector<PackProblem> problems;
  std::string settings_text;  // update.ini as written, code page 932
  uint64_t medium_bytes = 0;
  bool delta = false;               // packed with --delta
  uint64_t whole_medium_bytes = 0;  // the medium with every file stored whole
  bool checked = false;             // update-check ran on the finished medium
  CheckReport check;
  bool written = false;
};

void AddPackProblem(PackReport* report, const std::string& where, Severity severity,
                    const char* code, const std::string& message);
int CountPackProblems(const PackReport& report, Severity severity);

std::string FormatPackHuman(const PackReport& report);
std::string FormatPackJson(const PackReport& report);
