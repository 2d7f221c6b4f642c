/*
 * Checks the proofs a medium carries: the hash list update.sha256, the version record
 * update.versions, and the fingerprint that update.exe holds. CheckProof reads the list and, when
 * it is readable, runs three checks in order. CheckListedFiles parses the list and hashes each
 * named file. CheckCoverage requires update.ini and every file to be copied to be listed.
 * CheckVersionRecord validates the record and, when the record is well formed, fills the report's
 * version plan and checks its payloads. CheckFingerprint runs last for every medium and compares
 * update.exe's slot with the list's SHA-256. Every finding goes into the CheckReport as a problem
 * or a status string.
 */
#include "proof_check.h"

#include <algorithm>
#include <map>

#include "cp932_text.h"
#include "medium_files.h"
#include "payload_check.h"
#include "problem_list.h"
#include "settings/settings.h"
#include "sha256_bytes.h"
#include "text/sjis.h"
#include "verify/fingerprint_slot.h"
#include "verify/hash_list.h"
#include "versions/version_record.h"

namespace {

constexpr char kListName[] = "update.sha256";
constexpr char kVersionsName[] = "update.versions";

// Files the problem under update.sha256 rather than the file the line belongs to.
void AddListProblem(CheckReport* report, int line, Severity severity, const char* code,
                    const std::string& message) {
  report->problems.push_back({line, severity, code, message, kListName});
}

}  // namespace

// A code page 932 path in UTF-8 with '/' between names.
static std::string SlashSpelling(const std::string& path) {
  // Decoding comes first because in code page 932 the byte 0x5C can also be the second byte of a
  // two-byte character. Replacing it before decoding would break such characters.
  std::string utf8 = DecodeCp932(path);
  // In UTF-8 the byte 0x5C is a backslash and nothing else.
  for (char& c : utf8) {
    if (c == '\\') c = '/';
  }
  return utf8;
}

// How the updater spells an entry's file in the list: the PATH folder
// without its last one-byte backslash, '\', the entry; in UTF-8 with '/'.
std::string ListSpelling(const char* entry) {
  // folder has the same size as settings.path, so the copy fits. For example, PATH "data\" and
  // entry "a.bin" become "data\a.bin", shown as "data/a.bin"; an empty PATH leaves just "a.bin".
  char folder[sizeof settings.path];
  CopyText(folder, sizeof folder, settings.path);
  RemoveTrailingBackslash(folder);
  std::string path = folder;
  if (!path.empty()) path += "\\";
  return SlashSpelling(path + entry);
}

// Only the entry, without the PATH folder.
std::string GameSpelling(const char* entry) {
  return SlashSpelling(entry);
}

namespace {

// digest is the raw 32-byte SHA-256 from the line; line is the 1-based line of the path's first
// listing, quoted when the path is listed again.
struct Listed {
  std::string digest;  // 32 bytes
  int line;
};

// Reads the list's lines, reporting the malformed ones and the files whose
// bytes differ; fills listed with the well-formed lines.
void CheckListedFiles(const std::string& dir, const std::string& list,
                      std::map<std::string, Listed>* listed, CheckReport* report) {
  size_t offset = 0;
  // number counts every line, malformed ones too, so reported numbers match the file.
  int number = 0;
  while (offset < list.size()) {
    ++number;
    HashLine line;
    size_t start = offset;
    if (ReadHashLine(list.data(), list.size(), &offset, &line) != kHashLineRead) {
      AddListProblem(report, number, Severity::kError, "list-malformed",
                     "not a line '<64 lowercase hex digits>  <path below the medium>' ending in a "
                     "line feed; the updater refuses the medium");
      // After a malformed line, reading resumes just past the next line feed from that line's
      // start. A last line with no line feed ends the loop.
      size_t end = list.find('\n', start);
      offset = end == std::string::npos ? list.size() : end + 1;
      continue;
    }
    std::string path = list.substr(line.path_offset, line.path_length);
    std::string digest(reinterpret_cast<const char*>(line.digest), kSha256Size);
    // emplace keeps the first listing. A duplicate is reported against that first line's number
    // and its file is not hashed again.
    if (!listed->emplace(path, Listed{digest, number}).second) {
      AddListProblem(report, number, Severity::kError, "list-duplicate",
                     "'" + path + "' is listed again (first on line " +
                         std::to_string((*listed)[path].line) +
                         "); the updater refuses the medium");
      continue;
    }
    std::string cp932, found, bytes;
    unsigned char actual[kSha256Size];
    // The list's path is encoded back to code page 932 to find it on the medium. A path that
    // cannot be encoded is reported as missing.
    if (!EncodeCp932(path, &cp932) || FindOnMedium(dir, cp932, &found) != MediumEntry::kFile ||
        !ReadMediumFile(found, &bytes)) {
      AddListProblem(report, number, Severity::kError, "listed-file-missing",
                     "'" + path + "' is listed but is not a file on the medium");
    } else if (!Sha256Of(bytes, actual) ||
               std::string(reinterpret_cast<const char*>(actual), kSha256Size) != digest) {
      AddListProblem(
          report, number, Severity::kError, "file-differs",
          "the bytes of '" + path + "' are not the ones listed: damaged or changed after packing");
    }
  }
}

// What a well-formed record says: its versions, what each loses to the
// release, and the files the game rewrites, read as the updater reads them.
void ReadRecordPlan(const std::string& record, CheckReport* report) {
  const char* bytes = record.data();
  size_t size = record.size();
  // Each List call returns how many entries it wrote into its bounded buffer, and resize trims the
  // rest.
  std::vector<VersionHeading> versions(kMaxVersions);
  versions.resize(ListVersions(bytes, size, versions.data(), versions.size()));
  for (const VersionHeading& version : versions) {
    report->version_labels.push_back(record.substr(version.label_offset, version.label_length));
  }
  std::vector<KeepPattern> keep(kMaxKeepPatterns);
  keep.resize(ListKeepPatterns(bytes, size, keep.data(), keep.size()));
  for (const KeepPattern& pattern : keep) {
    report->keep_patterns.push_back(record.substr(pattern.offset, pattern.length));
  }
  std::vector<size_t> release(size / kMinVersionFileLine + 1);
  release.resize(ListReleaseFiles(bytes, size, release.data(), release.size()));
  report->release = HasReleaseSection(bytes, size);
  report->release_files = release.size();
  // Each version gets one loss list, and all stay empty when the record has no release section.
  report->version_losses.assign(versions.size(), {});
  if (!report->release) return;
  std::vector<size_t> lines(size / kMinVersionFileLine + 1);
  lines.resize(IndexVersionFiles(bytes, size, lines.data(), lines.size()));
  // The index is in path order, so each version's losses are too.
  for (size_t line : lines) {
    VersionFile file;
    ReadVersionFile(bytes, line, &file);
    const char* path = bytes + file.path_offset;
    if (FindReleasePath(bytes, release.data(), release.size(), path, file.path_length) ||
        MatchesKeptPath(bytes, keep.data(), keep.size(), path, file.path_length)) {
      continue;
    }
    size_t v = VersionOfLine(versions.data(), versions.size(), line);
    report->version_losses[v].emplace_back(path, file.path_length);
  }
}

// update.versions is believed only when the list vouches for it; a listed
// one that is missing or changed is reported with the other listed files.
void CheckVersionRecord(const std::string& dir, const std::map<std::string, Listed>& listed,
                        CheckReport* report) {
  std::string found, record;
  // The record is looked up even when unlisted, so an absent one can be told apart from an
  // unlisted one.
  MediumEntry entry = FindOnMedium(dir, kVersionsName, &found);
  if (listed.count(kVersionsName) == 0) {
    // A present but unlisted record is only a warning, and its contents are not read.
    report->versions = entry == MediumEntry::kMissing ? "absent" : "unlisted";
    if (entry != MediumEntry::kMissing) {
      report->problems.push_back(
          {0, Severity::kWarning, "versions-unlisted",
           std::string("update.versions is not listed in ") + kListName +
               ": the updater does not believe it, identifies no version and refuses no game",
           kVersionsName});
    }
    return;
  }
  // No problem is added here: CheckListedFiles has already reported the listed file as missing or
  // unreadable.
  if (entry != MediumEntry::kFile || !ReadMediumFile(found, &record)) {
    report->versions = "unreadable";
    return;
  }
  // The size limit is checked before parsing, so an oversized record is never scanned.
  if (record.size() > kMaxVersionRecordSize) {
    report->versions = "malformed";
    report->problems.push_back({0, Severity::kError, "versions-malformed",
                                "update.versions is over " + std::to_string(kMaxVersionRecordSize) +
                                    " bytes; the updater refuses the medium",
                                kVersionsName});
    return;
  }
  // FirstMalformedVersionLine returns 0 when every line is well formed, otherwise the number of
  // the first bad line, used as the problem's line.
  size_t line = FirstMalformedVersionLine(record.data(), record.size());
  if (line != 0) {
    report->versions = "malformed";
    report->problems.push_back(
        {static_cast<int>(line), Severity::kError, "versions-malformed",
         "not a line 'version <label>' (a new label of 1 to 255 bytes, at most 256 versions), "
         "'<64 lowercase hex digits> <size> <path in the game folder>' in path order below its "
         "version or the release, 'release' (once, after the versions) or 'keep <pattern>' (a "
         "new pattern, after the files, at most 256), ending in a line feed; the updater refuses "
         "the medium",
         kVersionsName});
    return;
  }
  // Only a well-formed record reaches ReadRecordPlan and CheckPayloads, which both expect one.
  report->versions = "present";
  ReadRecordPlan(record, report);
  std::set<std::string> listed_paths;
  // CheckPayloads needs only the listed paths, not their digests or line numbers.
  for (const auto& entry : listed) listed_paths.insert(entry.first);
  CheckPayloads(dir, record, listed_paths, report);
}

void CheckCoverage(const std::map<std::string, Listed>& listed, CheckReport* report) {
  // update.ini must be listed whatever the copy plan says.
  if (listed.count("update.ini") == 0) {
    AddListProblem(report, 0, Severity::kError, "not-listed",
                   "update.ini is not listed; the updater refuses the medium");
  }
  for (const CopyItem& item : report->copy) {
    // A copied file is looked up as the list spells it, with the PATH folder in front. Files built
    // from payloads are exempt.
    std::string path = ListSpelling(settings.files[item.entry].name);
    // Payloads build it, and the list proves them.
    if (listed.count(path) != 0 || item.built) continue;
    // The problem points at the entry's line in update.ini and is filed under that file.
    int line = report->entry_lines[static_cast<size_t>(item.entry)];
    report->problems.push_back({line, Severity::kError, "not-listed",
                                Quoted(settings.files[item.entry].name) + " is to be copied but '" +
                                    path + "' is not in " + kListName +
                                    "; the updater refuses the medium",
                                "update.ini"});
  }
}

// What update.exe beside update.ini carries; list_digest is empty without a
// list.
void CheckFingerprint(const std::string& dir, const std::string& list_digest, CheckReport* report) {
  std::string found, program;
  if (FindOnMedium(dir, "update.exe", &found) != MediumEntry::kFile ||
      !ReadMediumFile(found, &program)) {
    report->fingerprint = "no update.exe";
    return;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(program.data());
  size_t offset = 0;
  // Exactly one slot is required; no slot and several slots are both reported as "no slot".
  if (FindFingerprintSlots(bytes, program.size(), &offset) != 1) {
    report->fingerprint = "no slot";
    AddListProblem(report, 0, Severity::kWarning, "exe-without-slot",
                   "update.exe has no fingerprint slot: an older or another program, which checks "
                   "nothing on the medium");
    return;
  }
  std::string digest = program.substr(offset, kFingerprintSize);
  if (digest == std::string(kFingerprintSize, '\0')) {
    report->fingerprint = "none";
    if (HasAuthenticodeSignature(bytes, program.size())) {
      AddListProblem(report, 0, Severity::kError, "exe-signed-unbound",
                     "update.exe is signed but carries no fingerprint: the updater refuses every "
                     "medium; bind the unsigned build to this medium (update-pack --bind), then "
                     "sign the medium's copy");
    } else if (!list_digest.empty()) {
      AddListProblem(report, 0, Severity::kWarning, "exe-unbound",
                     "update.exe carries no fingerprint: the updater catches damaged files but "
                     "not a medium rewritten as a whole (pack with --exe)");
    }
    return;
  }
  // list_digest is empty only when the list is absent or could not be hashed.
  if (list_digest.empty()) {
    report->fingerprint = "differs";
    AddListProblem(report, 0, Severity::kError, "fingerprint-without-list",
                   "update.exe is bound to a medium but there is no update.sha256; the updater "
                   "refuses the medium");
  } else if (digest != list_digest) {
    report->fingerprint = "differs";
    AddListProblem(report, 0, Severity::kError, "fingerprint-differs",
                   "update.exe is bound to another update.sha256 than this one; the updater "
                   "refuses the medium");
  } else {
    report->fingerprint = "matches";
  }
}

}  // namespace

// CheckProof: the entry point; everything it finds goes into report.
void CheckProof(const std::string& dir, CheckReport* report) {
  std::string found, list;
  MediumEntry entry = FindOnMedium(dir, kListName, &found);
  std::string list_digest;
  // With no list, the list checks are skipped and the record is checked at the end with nothing
  // listed, so a record that is present is reported as unlisted.
  if (entry == MediumEntry::kMissing) {
    report->hash_list = "absent";
  } else if (entry == MediumEntry::kFolder || !ReadMediumFile(found, &list) ||
             list.size() > kMaxHashListSize) {
    report->hash_list = "unreadable";
    AddListProblem(report, 0, Severity::kError, "list-unreadable",
                   "update.sha256 is a folder, cannot be read or is over " +
                       std::to_string(kMaxHashListSize) + " bytes; the updater refuses the medium");
    // An unreadable list gets a non-empty digest, so CheckFingerprint does not treat it as absent.
    // CheckVersionRecord never runs on this path.
    list_digest = std::string(kSha256Size, '\1');
  } else {
    report->hash_list = "present";
    unsigned char digest[kSha256Size];
    // If hashing fails, list_digest stays empty and the fingerprint is judged as if there were no
    // list.
    if (Sha256Of(list, digest)) list_digest.assign(reinterpret_cast<char*>(digest), kSha256Size);
    std::map<std::string, Listed> listed;
    // The updater indexes a line for each entry and one for update.ini, no
    // more: a longer list, however small, is refused.
    size_t lines = static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
    // An overlong list is reported, but checking goes on, so its lines are still examined.
    if (lines > kMaxListLines) {
      AddListProblem(
          report, 0, Severity::kError, "list-unreadable",
          "update.sha256 has " + std::to_string(lines) + " lines, more than the " +
              std::to_string(kMaxListLines) +
              " of a full file list, update.ini, update.versions and the payloads; the updater "
              "refuses the medium");
    }
    // CheckListedFiles must fill listed before CheckCoverage and CheckVersionRecord read it.
    CheckListedFiles(dir, list, &listed, report);
    CheckCoverage(listed, report);
    CheckVersionRecord(dir, listed, report);
  }
  // Reached only when the list is absent; the readable case already checked the record above.
  if (entry == MediumEntry::kMissing) CheckVersionRecord(dir, {}, report);
  CheckFingerprint(dir, list_digest, report);
}
