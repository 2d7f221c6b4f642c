// What update-check found on one medium.
#pragma once

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

enum class Severity { kError, kWarning };

struct Problem {
  int line;  // 1-based line of update.ini; 0 for the file as a whole
  Severity severity;
  std::string code;
  std::string message;              // UTF-8
  std::string file = "update.ini";  // the file that line is of
};

// One entry that the copy would take, in the order it takes them.
struct CopyItem {
  int entry;              // index in the file list
  std::string source;     // code page 932, relative to the medium; empty when refused
  bool refused;           // the updater will not copy it: it leaves the game folder
                          // or names a device
  bool exists;            // a file stands at source
  bool unlisted = false;  // update.sha256 cannot name its file as the updater looks it up
  bool built = false;     // not on the medium, but the record's payload lines build it
};

struct CheckReport {
  bool settings_found = false;
  std::vector<int> entry_lines;            // line of each file-list entry
  int path_line = 0;                       // line of the #PATH key that counts, 0 without one
  std::vector<std::string> test_messages;  // code page 932
  std::vector<CopyItem> copy;
  // Game paths (UTF-8, '/') that update.versions's payload lines build.
  std::set<std::string> payload_paths;
  std::vector<Problem> problems;              // update.ini's in line order, then update.sha256's
  std::string hash_list = "absent";           // update.sha256: absent, present, unreadable
  std::string fingerprint = "no update.exe";  // or: no slot, none, matches, differs
  // update.versions: absent, present, unlisted, unreadable, malformed.
  std::string versions = "absent";
  std::vector<std::string> version_labels;  // UTF-8, when present
  // The record's release section: whether it has one, and its file count.
  bool release = false;
  size_t release_files = 0;
  std::vector<std::string> keep_patterns;  // UTF-8, in the record's order
  // Per version, in version_labels' order: its files that the release
  // dropped and no keep pattern matches (UTF-8, '/'), removed from a game
  // folder where they still hold that version's bytes.
  std::vector<std::vector<std::string>> version_losses;
};

int CountProblems(const CheckReport& report, Severity severity);
