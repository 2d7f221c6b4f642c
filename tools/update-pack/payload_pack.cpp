/*
 * Builds the delta payloads of a pack and the record lines that name them. MakePayloads walks the
 * files in record path order. For each file it makes every frame, asks ChooseForms which to keep,
 * writes the kept ones as numbered .zst files in a work folder, and sets each file's form and
 * carried bytes. ComposePayloadLines sorts the same way and lists each file's whole line before
 * its patches, so payload numbers rise along the lines. CheckPayloadsFit counts the results
 * against the updater's line limits.
 */
#include "payload_pack.h"

#include <algorithm>

#include "payload_choice.h"
#include "payload_compress.h"
#include "tree_files.h"
#include "verify/hash_list.h"

std::string PayloadFolderName() {
  // Drops the last character of kPayloadFolder, per the header the trailing '/'.
  return std::string(kPayloadFolder, kPayloadFolderLength - 1);
}

std::string PayloadName(size_t number) {
  return kPayloadFolder + std::to_string(number) + ".zst";
}

namespace {

bool ByRecordPath(const PackedFile* a, const PackedFile* b) {
  return ComparePaths(a->path.data(), a->path.size(), b->path.data(), b->path.size()) < 0;
}

struct Made {
  std::string whole;                 // the compressed frame; empty when none pays
  std::vector<std::string> patches;  // one per old copy; empty when none was made
};

// Every frame of one file that may go on the medium.
bool MakeFrames(const std::string& new_dir, const PackedFile& file, Made* made,
                std::string* error) {
  const std::string path = new_dir + "/" + file.path;
  if (!MakeWholeFrame(path, file.size, &made->whole, error)) return false;
  // One slot per old copy, empty by default, so patch indexes match old_copies even when patches
  // are skipped.
  made->patches.assign(file.old_copies.size(), "");
  // A user-data file is installed only where the player has none: a patch
  // would never be applied.
  if (file.user_data) return true;
  std::string new_bytes;
  // The new file is read at most once, and only when some old copy passes PatchFits.
  bool read = false;
  for (size_t c = 0; c < file.old_copies.size(); ++c) {
    const OldCopy& copy = file.old_copies[c];
    // A skipped copy keeps an empty patch, whose size 0 ChooseForms never keeps.
    if (!PatchFits(copy.size, file.size)) continue;
    std::string old_bytes;
    if ((!read && !ReadWholeFile(path, file.size, &new_bytes)) ||
        !ReadWholeFile(copy.file, copy.size, &old_bytes)) {
      *error = "cannot read " + (read ? copy.file : path + " or " + copy.file);
      return false;
    }
    read = true;
    if (!MakePatchFrame(old_bytes, new_bytes, &made->patches[c], error)) return false;
  }
  return true;
}

bool WritePayload(const std::string& folder, size_t number, const std::string& frame,
                  std::string* error) {
  // Same number as PayloadName, so the work folder's files match the names written in the record.
  std::string to = folder + "/" + std::to_string(number) + ".zst";
  if (WriteWholeFile(to, frame)) return true;
  *error = "cannot write " + to;
  return false;
}

// Chooses the forms of one file from its frames and writes the kept ones.
bool KeepForms(const std::string& folder, const Made& made, PackedFile* file, size_t* number,
               std::string* error) {
  FormSizes sizes = {file->size, made.whole.size(), {}, file->user_data};
  // Another reason to keep the whole form: new_against is not empty.
  sizes.needed_whole = sizes.needed_whole || !file->new_against.empty();
  for (const std::string& patch : made.patches) sizes.patches.push_back(patch.size());
  FormChoice choice = ChooseForms(sizes);
  file->carried_bytes = 0;
  // kStored carries the file as it is, kWhole carries its compressed frame, and kDeltaOnly carries
  // patches alone.
  file->form = choice.whole ? FileForm::kStored : FileForm::kDeltaOnly;
  if (choice.whole) file->carried_bytes = choice.compressed ? made.whole.size() : file->size;
  if (choice.whole && choice.compressed) {
    file->form = FileForm::kWhole;
    // Pre-increment means numbering starts at 1 and is shared by every file through *number.
    file->whole_payload = PayloadName(++*number);
    if (!WritePayload(folder, *number, made.whole, error)) return false;
  }
  for (size_t c = 0; c < file->old_copies.size(); ++c) {
    OldCopy& copy = file->old_copies[c];
    // The patch size is recorded even for a patch that is dropped.
    copy.patch_bytes = made.patches[c].size();
    if (!choice.patch_kept[c]) continue;
    copy.payload = PayloadName(++*number);
    file->carried_bytes += made.patches[c].size();
    if (!WritePayload(folder, *number, made.patches[c], error)) return false;
  }
  return true;
}

}  // namespace

bool MakePayloads(const std::string& new_dir, PackReport* report, std::string* folder,
                  PayloadProgress progress, std::string* error) {
  const std::string& medium = report->medium_dir;
  // The folder beside the medium needs its parent.
  if (GetFolderState(medium) == FolderState::kMissing &&
      (!MakeFolders(medium) || !RemoveEmptyFolder(medium))) {
    *error = "cannot make the folder " + medium;
    return false;
  }
  if (!MakeFolderBeside(medium, "payloads", folder)) {
    *error = "cannot make a work folder beside " + medium;
    return false;
  }
  // Progress counts the new file and every old copy, since each is read to make patches.
  uint64_t bytes = 0, done = 0;
  for (const PackedFile& file : report->files) {
    bytes += file.size;
    for (const OldCopy& copy : file.old_copies) bytes += copy.size;
  }
  // Payloads are numbered along the record's lines: in path order.
  std::vector<PackedFile*> files;
  for (PackedFile& file : report->files) files.push_back(&file);
  // Sorts pointers, so report->files keeps its own order while payloads are numbered in path
  // order.
  std::sort(files.begin(), files.end(), ByRecordPath);
  size_t number = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    PackedFile& file = *files[f];
    if (progress != nullptr) progress(f, report->files.size(), done, bytes);
    Made made;
    if (!MakeFrames(new_dir, file, &made, error) ||
        !KeepForms(*folder, made, &file, &number, error)) {
      // Any failure removes the whole work folder and clears its name, so no partial payload set
      // remains.
      RemoveTree(*folder);
      folder->clear();
      return false;
    }
    done += file.size;
    for (const OldCopy& copy : file.old_copies) done += copy.size;
  }
  if (progress != nullptr) progress(report->files.size(), report->files.size(), done, bytes);
  return true;
}

std::string ComposePayloadLines(const PackReport& report) {
  std::vector<const PackedFile*> files;
  for (const PackedFile& file : report.files) files.push_back(&file);
  // Same order and same whole-then-patches sequence as MakePayloads, so the numbers in these lines
  // rise from 1.
  std::sort(files.begin(), files.end(), ByRecordPath);
  std::string lines;
  for (const PackedFile* file : files) {
    const std::string tail = file->digest + " " + std::to_string(file->size) + " " + file->path;
    if (!file->whole_payload.empty()) lines += "whole " + file->whole_payload + " " + tail + "\n";
    // The copies are in byte order of their digests already.
    for (const OldCopy& copy : file->old_copies) {
      if (!copy.payload.empty())
        lines += "patch " + copy.payload + " " + copy.digest + " " + tail + "\n";
    }
  }
  return lines;
}

void CheckPayloadsFit(PackReport* report) {
  size_t payloads = 0, stored = 0;
  for (const PackedFile& file : report->files) {
    payloads += file.whole_payload.empty() ? 0 : 1;
    stored += file.form == FileForm::kStored ? 1 : 0;
    for (const OldCopy& copy : file.old_copies) payloads += copy.payload.empty() ? 0 : 1;
  }
  if (payloads > kMaxPayloadLines) {
    AddPackProblem(report, PayloadFolderName(), Severity::kError, "too-many-payloads",
                   std::to_string(payloads) + " payloads; the version record holds " +
                       std::to_string(kMaxPayloadLines) + " payload lines");
  }
  // The 2 counts update.ini and update.versions: for example, 3 stored files and 5 payloads make
  // 10 lines.
  size_t lines = stored + payloads + 2;
  if (lines > kMaxListLines) {
    AddPackProblem(report, PayloadFolderName(), Severity::kError, "too-many-files",
                   std::to_string(stored) + " stored files, " + std::to_string(payloads) +
                       " payloads, update.ini and update.versions make " + std::to_string(lines) +
                       " lines of update.sha256; the updater reads " +
                       std::to_string(kMaxListLines));
  }
}
