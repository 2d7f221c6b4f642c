/*
 * Turns a finished PackReport into one of two reports: indented JSON, or plain text for the
 * terminal. It also records the problems found while packing and counts them by severity. Both
 * formatters read the same report fields through shared helpers (status and form names, list
 * names, payload counts, the percentage), so the two forms agree. Delta details appear only when
 * report.delta is set, and the update-check section only when report.checked is set. The text form
 * ends with a count of the pack's own errors and warnings, taken through CountPackProblems.
 */
#include "pack_report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cp932_text.h"
#include "report_output.h"

using Json = nlohmann::ordered_json;

// Problems are appended in the order they are found, and duplicates are kept. Both formatters list
// them in that order.
void AddPackProblem(PackReport* report, const std::string& where, Severity severity,
                    const char* code, const std::string& message) {
  report->problems.push_back({where, severity, code, message});
}

// Counts only the pack's own problems. The problems update-check found on the finished medium live
// in report.check and are counted apart.
int CountPackProblems(const PackReport& report, Severity severity) {
  return static_cast<int>(
      std::count_if(report.problems.begin(), report.problems.end(),
                    [&](const PackProblem& p) { return p.severity == severity; }));
}

// The enum has only two values, so anything that is not kNew is reported as changed.
static const char* StatusName(FileStatus status) {
  return status == FileStatus::kNew ? "new" : "changed";
}

static int CountStatus(const PackReport& report, FileStatus status) {
  return static_cast<int>(std::count_if(report.files.begin(), report.files.end(),
                                        [&](const PackedFile& f) { return f.status == status; }));
}

// A file's name as the list holds it; its path below NEW_DIR when it has
// no code page 932 form.
static std::string ListName(const PackedFile& file) {
  // Decoding the code page 932 entry keeps its '\' separators, so the name reads as it does in the
  // game folder.
  return file.entry.empty() ? file.path : DecodeCp932(file.entry);
}

static const char* FormName(FileForm form) {
  // Any form other than stored or whole is reported as delta-only.
  return form == FileForm::kStored ? "stored" : form == FileForm::kWhole ? "whole" : "delta-only";
}

// Counts one payload for each whole payload and one for each old copy with a kept patch; an empty
// name means there is none. For example, a file with a whole payload and two old copies, only one
// of them patched, counts 2.
static size_t CountPayloads(const PackReport& report) {
  size_t count = 0;
  for (const PackedFile& file : report.files) {
    count += file.whole_payload.empty() ? 0 : 1;
    for (const OldCopy& copy : file.old_copies) count += copy.payload.empty() ? 0 : 1;
  }
  return count;
}

// The medium against the one that carries every file whole, in tenths of
// a percent.
static std::string Percent(uint64_t part, uint64_t whole) {
  // Adding whole/2 rounds half up. For example, part 1234 and whole 5000 give (1234000 + 2500) /
  // 5000 = 247, shown as "24.7". A whole of 0 gives "0.0".
  uint64_t tenths = whole == 0 ? 0 : (part * 1000 + whole / 2) / whole;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

static Json FileFormJson(const PackedFile& file) {
  // Old copies without a kept patch are left out, so the list may be empty even when old copies
  // exist.
  Json patches = Json::array();
  for (const OldCopy& copy : file.old_copies) {
    if (copy.payload.empty()) continue;
    patches.push_back({{"payload", copy.payload},
                       {"old_sha256", copy.digest},
                       {"versions", copy.labels},
                       {"bytes", copy.patch_bytes}});
  }
  return {{"form", FormName(file.form)},
          {"payload", file.whole_payload.empty() ? Json(nullptr) : Json(file.whole_payload)},
          {"carried_bytes", file.carried_bytes},
          {"patches", patches}};
}

// ordered_json keeps keys in insertion order, so the output's field order is the order written
// here.
std::string FormatPackJson(const PackReport& report) {
  Json files = Json::array();
  for (const PackedFile& file : report.files) {
    files.push_back({{"name", ListName(file)},
                     {"path", file.path},
                     {"status", StatusName(file.status)},
                     {"bytes", file.size},
                     {"new_against", file.new_against},
                     {"changed_against", file.changed_against},
                     {"user_data", file.user_data}});
    // The per-file "delta" object is present only on a --delta medium.
    if (report.delta) files.back()["delta"] = FileFormJson(file);
  }
  Json delta = nullptr;
  if (report.delta) {
    delta = {{"medium_bytes", report.medium_bytes},
             {"whole_medium_bytes", report.whole_medium_bytes},
             {"percent", std::stod(Percent(report.medium_bytes, report.whole_medium_bytes))},
             {"payloads", CountPayloads(report)}};
  }
  Json versions = Json::array();
  Json old_dirs = Json::array();
  for (const PackedVersion& version : report.versions) {
    versions.push_back({{"label", version.label},
                        {"dir", version.dir},
                        {"files", version.files.size()},
                        {"loses", version.loses}});
    old_dirs.push_back(version.dir);
  }
  // One --old folder is named as it always was; several as a list.
  Json old = nullptr;
  if (report.versions.size() == 1) old = report.versions[0].dir;
  if (report.versions.size() > 1) old = old_dirs;
  Json problems = Json::array();
  for (const PackProblem& problem : report.problems) {
    problems.push_back({{"where", problem.where},
                        {"severity", SeverityName(problem.severity)},
                        {"code", problem.code},
                        {"message", problem.message}});
  }
  Json check = nullptr;
  if (report.checked) {
    // The counts and list come from the update-check report kept in report.check, not from
    // report.problems.
    check = {{"errors", CountProblems(report.check, Severity::kError)},
             {"warnings", CountProblems(report.check, Severity::kWarning)},
             {"problems", ProblemsJson(report.check.problems)}};
  }
  Json document = {
      {"old", old},
      {"versions", versions},
      {"new", report.new_dir},
      {"medium", report.medium_dir},
      {"summary",
       {{"new", CountStatus(report, FileStatus::kNew)},
        {"changed", CountStatus(report, FileStatus::kChanged)},
        {"unchanged", report.unchanged},
        {"removed", report.removed.size()},
        {"files", report.files.size()},
        {"versions", report.versions.size()},
        {"medium_bytes", report.medium_bytes}}},
      {"files", files},
      {"removed", report.removed},
      {"user_data", report.user_data},
      {"release", report.versions.empty() ? Json(nullptr) : Json(report.release.size())},
      {"delta", delta},
      {"update_ini", DecodeCp932(report.settings_text)},
      {"problems", problems},
      {"check", check},
      {"written", report.written}};
  // Two-space indentation and a final line end.
  return document.dump(2) + "\n";
}

// 64 bits: a medium holds more than the 4 GB that size_t counts on x86.
static std::string Plural(uint64_t count, const char* one, const char* many) {
  // For example, 1 gives "1 file" and 0 gives "0 files".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// With several old versions, which of them a file is new or changed
// against; with one the status says it all.
static std::string Against(const PackReport& report, const PackedFile& file) {
  // With no old version or a single one this returns an empty string.
  if (report.versions.size() < 2) return "";
  std::string text;
  // The new labels come before the changed ones. With new_against {1.0} and changed_against {1.1,
  // 1.2} the text is " (new against 1.0; changed against 1.1, 1.2)".
  for (const auto& [what, labels] : {std::make_pair("new against ", &file.new_against),
                                     std::make_pair("changed against ", &file.changed_against)}) {
    if (labels->empty()) continue;
    text += text.empty() ? " (" : "; ";
    text += what;
    for (size_t n = 0; n < labels->size(); ++n) text += (n > 0 ? ", " : "") + (*labels)[n];
  }
  return text + ")";
}

// How a file of a --delta medium travels: its whole form and the versions
// that get a patch.
static std::string FormText(const PackedFile& file) {
  std::string text = file.form == FileForm::kStored  ? " [stored"
                     : file.form == FileForm::kWhole ? " [compressed"
                                                     : " [patches only";
  std::string labels;
  for (const OldCopy& copy : file.old_copies) {
    if (copy.payload.empty()) continue;
    // Labels are gathered only from copies that kept a patch, in old_copies order (byte order of
    // their digests).
    for (const std::string& label : copy.labels) labels += (labels.empty() ? "" : ", ") + label;
  }
  if (!labels.empty())
    text += (file.form == FileForm::kDeltaOnly ? ", for " : "; patch for ") + labels;
  return text + "]";
}

// A path of the record as the game folder shows it.
static std::string Backslashed(std::string path) {
  // Every '/' becomes '\', so "save/a.dat" is shown as "save\a.dat".
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// What each version's players lose, and what the update never touches.
static std::string FormatLosses(const PackReport& report) {
  std::string out;
  if (!report.user_data.empty()) {
    out += "\nUser data, never replaced or removed (--user-data):";
    for (size_t n = 0; n < report.user_data.size(); ++n) {
      out += (n == 0 ? " " : ", ") + report.user_data[n];
    }
    out += "\n";
  }
  // When nothing is removed, only this line follows the user data part.
  if (report.removed.empty()) return out + "\nNo version loses a file.\n";
  out +=
      "\nFiles each version loses (removed where they hold that version's bytes; a file the "
      "player changed stays):\n";
  for (const PackedVersion& version : report.versions) {
    // A version that loses nothing is still listed, with "none".
    out += "  " + version.label + ":" + (version.loses.empty() ? " none" : "") + "\n";
    for (const std::string& path : version.loses) out += "    " + Backslashed(path) + "\n";
  }
  return out;
}

// Sections come in this order: folders, counts, the delta size, files to copy, versions and
// losses, pack problems, the update-check result, and a final count line.
std::string FormatPackHuman(const PackReport& report) {
  std::string out;
  // With several old folders only the first carries the "Old:" label; the rest are indented to
  // line up under it.
  if (report.versions.empty()) out = "Old:      (none: every file is new)\n";
  for (size_t v = 0; v < report.versions.size(); ++v) {
    out += std::string(v == 0 ? "Old:      " : "          ") + report.versions[v].dir + "\n";
  }
  out += "New:      " + report.new_dir + "\n";
  out += "Medium:   " + report.medium_dir + "\n";
  out += std::to_string(CountStatus(report, FileStatus::kNew)) + " new, " +
         std::to_string(CountStatus(report, FileStatus::kChanged)) + " changed, " +
         std::to_string(report.unchanged) + " unchanged, " + std::to_string(report.removed.size()) +
         " removed; " + Plural(report.files.size(), "file", "files") + " to copy, " +
         Plural(report.medium_bytes, "byte", "bytes") + " on the medium\n";

  if (report.delta) {
    out += "Medium size: " + Plural(report.medium_bytes, "byte", "bytes") + ", " +
           Percent(report.medium_bytes, report.whole_medium_bytes) + " % of the " +
           Plural(report.whole_medium_bytes, "byte", "bytes") + " of the whole files; " +
           Plural(CountPayloads(report), "payload", "payloads") + "\n";
  }

  out += "\nFiles to copy (in the game folder):\n";
  if (report.files.empty()) out += "  (none)\n";
  for (const PackedFile& file : report.files) {
    // Both status words are padded to nine characters so the names start in one column.
    out += std::string("  ") + (file.status == FileStatus::kNew ? "new      " : "changed  ") +
           ListName(file) + Against(report, file) +
           (file.user_data ? " (user data: installed only where the player has none)" : "") +
           (report.delta ? FormText(file) : "") + "\n";
  }
  // The versions and losses part appears only with --old.
  if (!report.versions.empty()) {
    out += "\nVersions in update.versions, each known by its files:\n";
    for (const PackedVersion& version : report.versions) {
      out += "  " + version.label + ": " + Plural(version.files.size(), "file", "files") + "\n";
    }
    out +=
        "The release in update.versions: " + Plural(report.release.size(), "file", "files") + "\n";
    out += FormatLosses(report);
  }

  // A blank line separates the problems only when there are some.
  if (!report.problems.empty()) out += "\n";
  for (const PackProblem& problem : report.problems) {
    out += problem.where + ": " + SeverityName(problem.severity) + ": " + problem.message + " [" +
           problem.code + "]\n";
  }
  if (report.checked) {
    out += "\nupdate-check on the medium: ";
    out += Plural(CountProblems(report.check, Severity::kError), "error", "errors") + ", " +
           Plural(CountProblems(report.check, Severity::kWarning), "warning", "warnings") + "\n";
    for (const Problem& problem : report.check.problems) {
      // Update-check problems are tied to a line of update.ini rather than to a file or option.
      out += "update.ini:" + std::to_string(problem.line) + ": " + SeverityName(problem.severity) +
             ": " + problem.message + " [" + problem.code + "]\n";
    }
  }
  // The final line counts only the pack's problems, not the check's. It names the medium only when
  // report.written is set.
  int errors = CountPackProblems(report, Severity::kError);
  out += "\n" + Plural(static_cast<size_t>(errors), "error", "errors") + ", " +
         Plural(static_cast<size_t>(CountPackProblems(report, Severity::kWarning)), "warning",
                "warnings") +
         ": " + (report.written ? "the medium is in " + report.medium_dir : "nothing written") +
         "\n";
  return out;
}
