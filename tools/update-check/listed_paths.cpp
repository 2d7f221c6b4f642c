#include "listed_paths.h"

#include <string>
#include <vector>

#include "cp932_text.h"
#include "problem_list.h"
#include "proof_check.h"
#include "settings/settings.h"
#include "text/sjis.h"
#include "verify/hash_list.h"
#include "windows_names.h"

const char* const kMediumOwnNames[4] = {"update.ini", "update.versions", "update.sha256",
                                        "update.exe"};

namespace {

// The PATH folder as the list spells it: without its last one-byte
// backslash, empty when the files lie beside update.ini.
std::string ListFolder() {
  char folder[sizeof settings.path];
  CopyText(folder, sizeof folder, settings.path);
  RemoveTrailingBackslash(folder);
  return folder;
}

bool ReaderAccepts(const std::string& listed) {
  return ListedPathAcceptable(listed.data(), listed.size());
}

// The medium's own name whose place the first name of path (code page 932)
// takes, as Windows opens that name; null when there is none.
const char* OwnNameTaken(const std::string& path) {
  std::vector<std::string> names = SplitCp932Path(path);
  std::string key =
      WindowsCaseKey(DecodeCp932(WindowsOpenedName(names.front(), names.size() == 1)));
  for (const char* own : kMediumOwnNames) {
    if (key == own) return own;
  }
  return nullptr;
}

std::string OwnNames() {
  std::string names;
  for (const char* own : kMediumOwnNames) names += std::string(names.empty() ? "" : ", ") + own;
  return names;
}

// Why text's bytes do not survive the round trip through UTF-8, or empty.
std::string Cp932Fault(const std::string& text) {
  long at = FindInvalidCp932(text, nullptr);
  if (at >= 0) {
    return "has a byte at column " + std::to_string(at + 1) +
           " that is no code page 932 character, so update.sha256 cannot name it as the "
           "updater looks it up";
  }
  std::string back;
  if (EncodeCp932(DecodeCp932(text), &back) && back == text) return "";
  return "writes a character with other bytes than code page 932 gives it back from UTF-8, so "
         "its path in update.sha256 does not read back as these bytes: write it with the "
         "character's usual code";
}

const char kMalformed[] =
    ", which the updater's list reader refuses (an empty name between two separators, a name "
    "'.' or '..', a colon or a carriage return)";

// The PATH folder's faults, reported once; false when the listed paths of
// all entries are spoiled by them.
bool CheckFolder(const std::string& folder, CheckReport* report) {
  if (folder.empty()) return true;
  const int line = report->path_line;
  std::string fault = Cp932Fault(folder);
  if (!fault.empty()) {
    AddProblem(report, line, Severity::kError, "entry-not-cp932",
               "the PATH folder " + Quoted(folder) + " " + fault);
    return false;
  }
  std::string listed = GameSpelling(folder.c_str());
  if (!ReaderAccepts(listed)) {
    AddProblem(report, line, Severity::kError, "listed-path-malformed",
               "the PATH folder " + Quoted(folder) + " begins every listed path with '" + listed +
                   "/'" + kMalformed);
    return false;
  }
  const char* own = OwnNameTaken(folder);
  if (own != nullptr) {
    AddProblem(
        report, line, Severity::kError, "clash-with-medium",
        "the PATH folder " + Quoted(folder) + " would take the place of the medium's " + own);
    return false;
  }
  return true;
}

}  // namespace

void CheckListedPaths(CheckReport* report) {
  const std::string folder = ListFolder();
  const bool folder_sound = CheckFolder(folder, report);
  for (CopyItem& item : report->copy) {
    if (item.refused) continue;
    const char* entry = settings.files[item.entry].name;
    const int line = report->entry_lines[static_cast<size_t>(item.entry)];
    item.unlisted = !folder_sound;
    std::string fault = Cp932Fault(entry);
    if (!fault.empty()) {
      AddProblem(report, line, Severity::kError, "entry-not-cp932", Quoted(entry) + " " + fault);
      item.unlisted = true;
      continue;
    }
    // Under a spoiled folder the entry's own part is judged alone.
    std::string listed = ListSpelling(entry);
    if (!ReaderAccepts(folder_sound ? listed : GameSpelling(entry))) {
      AddProblem(
          report, line, Severity::kError, "listed-path-malformed",
          Quoted(entry) + " would be listed in update.sha256 as '" + listed + "'" + kMalformed);
      item.unlisted = true;
      continue;
    }
    const char* own = folder.empty() ? OwnNameTaken(entry) : nullptr;
    if (own != nullptr) {
      AddProblem(report, line, Severity::kError, "clash-with-medium",
                 "with an empty PATH the files lie beside the medium's own (" + OwnNames() +
                     "), and " + Quoted(entry) + " would take the place of " + own);
      item.unlisted = true;
    }
  }
}
