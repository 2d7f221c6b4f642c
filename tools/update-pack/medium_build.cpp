/*
 * Builds a medium in a work folder made beside MEDIUM_DIR and swaps it into place only once it
 * proves right. WriteFiles writes update.ini and any version record, moves the payload folder in,
 * copies the files to store, and hands every written name to WriteMediumProof. BuildMedium then
 * runs update-check's checks on the work folder and syncs its folders. CheckDisagrees compares
 * what the checks read back against what the source asked for. Only when they agree is an existing
 * MEDIUM_DIR moved aside, replaced and removed; it returns 2 for a failed step, 1 for a
 * disagreement and 0 once written.
 */
#include "medium_build.h"

#include <string.h>

#include <algorithm>

#include "checker.h"
#include "medium_files.h"
#include "medium_proof_writer.h"
#include "payload_pack.h"
#include "setting_fields.h"
#include "settings/settings.h"
#include "tree_files.h"
#include "versions/version_record.h"

namespace {

// Text before the last '/', or empty when there is none: "a/b/c.txt" gives "a/b".
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool WriteFiles(const MediumSource& source, const PackReport& report, const std::string& dir,
                std::string* err) {
  if (!WriteWholeFile(dir + "/update.ini", report.settings_text)) {
    *err = "cannot write " + dir + "/update.ini";
    return false;
  }
  // Names relative to dir, in the order the proof lists them: update.ini, the record, the stored
  // files, then the payloads.
  std::vector<std::string> listed = {"update.ini"};
  std::vector<std::string> payloads;
  if (!report.record.empty()) {
    if (!WriteWholeFile(dir + "/update.versions", report.record)) {
      *err = "cannot write " + dir + "/update.versions";
      return false;
    }
    listed.push_back("update.versions");
  }
  if (!source.payload_folder.empty()) {
    // The payload folder is moved, not copied, so it leaves its place beside the medium.
    if (!RenameFolder(source.payload_folder, dir + "/" + PayloadFolderName())) {
      *err = "cannot move " + source.payload_folder + " into " + dir;
      return false;
    }
    for (const PackedFile& file : report.files) {
      if (!file.whole_payload.empty()) payloads.push_back(file.whole_payload);
      for (const OldCopy& copy : file.old_copies) {
        if (!copy.payload.empty()) payloads.push_back(copy.payload);
      }
    }
  }
  std::string base = source.path_folder.empty() ? dir : dir + "/" + source.path_folder;
  for (const PackedFile& file : report.files) {
    // A whole payload or the patches alone build it.
    if (report.delta && file.form != FileForm::kStored) continue;
    // With path_folder "game", path "data/a.bin" is listed as "game/data/a.bin".
    listed.push_back(source.path_folder.empty() ? file.path : source.path_folder + "/" + file.path);
    std::string to = base + "/" + file.path;
    std::string folder = FolderOf(to);
    if (!MakeFolders(folder) || !CopyOneFile(source.new_dir + "/" + file.path, to)) {
      *err = "cannot copy " + source.new_dir + "/" + file.path + " to " + to;
      return false;
    }
  }
  // The payloads come after the stored files, by number.
  std::sort(payloads.begin(), payloads.end(), [](const std::string& a, const std::string& b) {
    // Shorter names sort first, then bytewise, so "9" comes before "10".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  listed.insert(listed.end(), payloads.begin(), payloads.end());
  // Hashed from the medium as written, so that the list vouches for what
  // is there rather than for what was meant to be.
  return WriteMediumProof(dir, listed, source.exe, err);
}

// Trailing separators are dropped but one character is kept, so "/" stays "/". For example
// "disk/out/" gives "disk", "/out" gives "/", and "out" gives ".".
std::string ParentOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
    trimmed.pop_back();
  }
  size_t slash = trimmed.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? trimmed.substr(0, 1) : trimmed.substr(0, slash);
}

// The files were flushed as they were written; their folders' names go
// out before the medium is renamed into place.
bool SyncWrittenFolders(const std::string& dir) {
  Tree tree;
  std::string error;
  if (!ListTree(dir, &tree, &error)) return false;
  // Each folder is synced in the reverse of the order ListTree gives, and dir itself last.
  for (auto it = tree.folders.rbegin(); it != tree.folders.rend(); ++it) {
    if (!SyncFolder(dir + "/" + *it)) return false;
  }
  return SyncFolder(dir);
}

// What the updater's reader makes of the version record written in dir:
// every --old folder, as a version of its own.
bool RecordReadsBack(const std::string& dir, const PackReport& report) {
  std::string record;
  // With no record meant, this holds only when no update.versions can be read in dir.
  if (report.record.empty()) return !ReadMediumFile(dir + "/update.versions", &record);
  if (!ReadMediumFile(dir + "/update.versions", &record) || record != report.record ||
      FirstMalformedVersionLine(record.data(), record.size()) != 0) {
    return false;
  }
  static VersionHeading versions[kMaxVersions];
  static KeepPattern keep[kMaxKeepPatterns];
  // At most record.size() / kMinVersionFileLine file lines fit in the record, so this gives one
  // slot for each plus one.
  std::vector<size_t> release(record.size() / kMinVersionFileLine + 1);
  return ListVersions(record.data(), record.size(), versions, kMaxVersions) ==
             report.versions.size() &&
         HasReleaseSection(record.data(), record.size()) &&
         ListReleaseFiles(record.data(), record.size(), release.data(), release.size()) ==
             report.release.size() &&
         ListKeepPatterns(record.data(), record.size(), keep, kMaxKeepPatterns) ==
             report.user_data.size();
}

// What the updater's parser and update-check's copy plan make of the
// medium, against what was meant: null when they agree.
const char* CheckDisagrees(const MediumSource& source, const PackReport& report,
                           const std::string& dir) {
  if (CountProblems(report.check, Severity::kError) > 0) return "update-check finds errors on it";
  if (!RecordReadsBack(dir, report)) return "the version record reads back otherwise";
  for (const KeyValue& key : source.keys) {
    const TextField* field = FindTextField(key.key);
    if (field == nullptr || key.value != field->value) return "a text key reads back otherwise";
  }
  // There must be exactly one file type, and it must be the one the source gave.
  if (settings.install_lst_count != 1 || source.type != settings.install_lst[0]) {
    return "the file type reads back otherwise";
  }
  if (report.check.copy.size() != report.files.size() ||
      settings.file_count != static_cast<int>(report.files.size())) {
    return "the copy would take another number of files";
  }
  for (size_t i = 0; i < report.files.size(); ++i) {
    const CopyItem& item = report.check.copy[i];
    // A delta file that is not stored counts as there when the check can build it.
    bool there = item.exists || (item.built && report.files[i].form != FileForm::kStored);
    // Copy item i must be file i: the copy plan keeps the order in which the files were listed.
    if (item.refused || !there || report.files[i].entry != settings.files[item.entry].name) {
      return "the copy would take other files";
    }
  }
  return nullptr;
}

}  // namespace

int BuildMedium(const MediumSource& source, PackReport* report, std::string* err) {
  const std::string& medium = report->medium_dir;
  // Taken before anything is made, this state picks the replacement step later. A missing medium's
  // parents are made, then the medium itself is removed again, so it stays missing.
  FolderState state = GetFolderState(medium);
  // The folder beside it needs the parent.
  if (state == FolderState::kMissing && (!MakeFolders(medium) || !RemoveEmptyFolder(medium))) {
    *err = "cannot make the folder " + medium;
    return 2;
  }
  std::string work;
  if (!MakeFolderBeside(medium, "pack", &work)) {
    *err = "cannot make a work folder beside " + medium;
    return 2;
  }
  if (!WriteFiles(source, *report, work, err)) {
    RemoveTree(work);
    return 2;
  }
  // This fills report->check, which CheckDisagrees reads.
  if (!CheckMedium(work, &report->check)) {
    RemoveTree(work);
    *err = "update-check cannot read the medium written in " + work;
    return 2;
  }
  if (!SyncWrittenFolders(work)) {
    RemoveTree(work);
    *err = "cannot write the medium in " + work + " out to the disk";
    return 2;
  }
  // Set before the comparison, so a report that returns 1 still shows that the check ran.
  report->checked = true;
  const char* disagreement = CheckDisagrees(source, *report, work);
  if (disagreement != nullptr) {
    RemoveTree(work);
    AddPackProblem(report, "update.ini", Severity::kError, "check-failed",
                   std::string("the medium is not what was meant: ") + disagreement);
    return 1;
  }

  std::string previous;
  // The empty folder is removed so the rename can take its name.
  if (state == FolderState::kEmpty && !RemoveEmptyFolder(medium)) {
    RemoveTree(work);
    *err = "cannot replace the empty folder " + medium;
    return 2;
  }
  // MakeFolderBeside reserves a free name, which is emptied so the old medium can be renamed onto
  // it.
  if (state == FolderState::kNotEmpty) {
    // Kept aside until the new medium stands in its place.
    if (!MakeFolderBeside(medium, "old", &previous) || !RemoveEmptyFolder(previous) ||
        !RenameFolder(medium, previous)) {
      RemoveTree(work);
      *err = "cannot move the old contents of " + medium + " aside";
      return 2;
    }
  }
  if (!RenameFolder(work, medium)) {
    // The old contents go back to their place; the result of that rename is not checked.
    if (!previous.empty()) RenameFolder(previous, medium);
    RemoveTree(work);
    *err = "cannot rename " + work + " to " + medium;
    return 2;
  }
  // The rename itself lives in the parent folder.
  SyncFolder(ParentOf(medium));
  // The old medium is removed only after the new one stands in its place.
  if (!previous.empty()) RemoveTree(previous);
  report->written = true;
  return 0;
}
