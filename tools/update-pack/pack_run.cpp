/*
 * Runs the update-pack command. It parses and checks the arguments, labels each --old folder and
 * checks the --user-data patterns, the text options and the medium folder, then reads the NEW_DIR
 * and OLD_DIR trees. After planning the files, it composes the version record and update.ini,
 * measures the medium with every file whole, and, with --delta, makes payloads and measures again.
 * The medium is built only when no error-severity problem was recorded. The report is printed in
 * either case. Helpers return -1 to mean "go on"; any value of 0 or more is the exit code, and the
 * caller returns it at once.
 */
#include "pack_run.h"

#include <string.h>

#include <algorithm>

#include "copy/copy_paths.h"
#include "copy/device_names.h"
#include "cp932_text.h"
#include "listed_paths.h"
#include "locale_text.h"
#include "medium_bind.h"
#include "medium_build.h"
#include "medium_files.h"
#include "medium_proof_writer.h"
#include "pack_plan.h"
#include "payload_compress.h"
#include "payload_pack.h"
#include "terminal.h"
#include "setting_fields.h"
#include "settings/settings.h"
#include "settings_writer.h"
#include "tree_files.h"
#include "version_record_writer.h"
#include "versions/keep_pattern.h"
#include "versions/version_record.h"
#include "windows_names.h"

namespace {

// The one usage text, shown after every argument error and for --help.
const char kUsage[] =
    "usage: update-pack [--old OLD_DIR]... NEW_DIR MEDIUM_DIR [--title TEXT] [--title-old TEXT]\n"
    "                   [--reg-p TEXT] [--reg-s TEXT] [--reg-t TEXT] [--path NAME] [--type NAME]\n"
    "                   [--user-data PATTERN]... [--delta] [--exe UPDATE_EXE] [--json] [--force]\n"
    "       update-pack --bind MEDIUM_DIR --exe UPDATE_EXE [--json]\n"
    "Writes in MEDIUM_DIR the update medium that turns the game folder OLD_DIR into NEW_DIR:\n"
    "update.ini and, under the PATH folder (default GAME), every file of NEW_DIR that is new\n"
    "or changed (all of them without --old), and update.sha256, the SHA-256 of update.ini and\n"
    "of each file. --old may be given once per released version: the medium then carries\n"
    "every file that any of them lacks or holds otherwise, and update.versions records each\n"
    "version's files, labelled with the folder's name, for the updater to know the game by,\n"
    "and NEW_DIR's files, so that the update removes what the release dropped where it is\n"
    "unchanged. --user-data (with --old, repeatable) names files the game or the player\n"
    "rewrites, which the update never judges, replaces or removes: config.ini (that file),\n"
    "save/ (everything below the folder), *.sav ('*' within one name).\n"
    "--delta (with --old) carries changed files as zstd patches against the old versions'\n"
    "copies where smaller, and compressed where that is smaller, in update.payloads.\n"
    "--exe puts UPDATE_EXE beside them, bound to this medium: it carries the\n"
    "SHA-256 of update.sha256 (sign it afterwards). MEDIUM_DIR must be empty or absent; --force\n"
    "replaces what it holds. --type names the file type, [UPDATE] by default.\n"
    "--bind proves a medium written by hand: update.sha256 for what it holds, UPDATE_EXE\n"
    "bound to it in MEDIUM_DIR/update.exe (update-pack --bind --help says more).\n"
    "Exit code: 0 medium written and checked, 1 the update cannot be expressed (nothing is\n"
    "written), 2 bad arguments or unreadable input.\n";

// The text options, in the order their keys are written.
struct TextOption {
  // The command-line option, matched exactly.
  const char* flag;
  // The update.ini key that the option's value is written under.
  const char* key;
};
// CheckOptions reads values[2] as PATH and values[3..5] as REG_P, REG_S and REG_T, so reordering
// this table breaks the registry-key length check and the PATH folder check.
const TextOption kTextOptions[] = {{"--title", "TITLE"}, {"--title-old", "TITLE_OLD"},
                                   {"--path", "PATH"},   {"--reg-p", "REG_P"},
                                   {"--reg-s", "REG_S"}, {"--reg-t", "REG_T"}};
constexpr size_t kTextOptionCount = sizeof kTextOptions / sizeof kTextOptions[0];

struct Args {
  // The type defaults to "[UPDATE]", so --type is optional.
  std::string exe, type = "[UPDATE]";
  bool json = false, force = false, delta = false;
  std::vector<std::string> old_dirs;
  std::vector<std::string> user_data;  // as given, in the locale's encoding
  std::vector<std::string> dirs;
  // given[n] and texts[n] run parallel to kTextOptions. given tells an option given with an empty
  // value apart from one not given.
  bool given[kTextOptionCount] = {};
  std::string texts[kTextOptionCount];  // as given, in the locale's encoding
};

// Appends the reason and the full usage to err, and always returns kExitBadInput.
int BadArgs(const std::string& why, std::string* err) {
  *err += "update-pack: " + why + "\n" + kUsage;
  return kExitBadInput;
}

// Returns -1 when the arguments are usable, else the exit code.
int ParseArgs(const std::vector<std::string>& args, Args* parsed, std::string* out,
              std::string* err) {
  // After "--" every argument is taken as a folder, even one starting with '-'.
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or an empty argument is taken as a folder, not as an option.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      parsed->dirs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      *out += kUsage;
      // --help stops parsing at once, and what follows it is not checked.
      return kExitPacked;
    } else if (arg == "--json") {
      parsed->json = true;
    } else if (arg == "--force") {
      parsed->force = true;
    } else if (arg == "--delta") {
      parsed->delta = true;
    } else {
      // value points at the string the next argument fills. --old and --user-data first append a
      // fresh element, so each use adds one. --exe, --type and the text options given twice keep
      // the last value.
      std::string* value = nullptr;
      if (arg == "--old") {
        parsed->old_dirs.emplace_back();
        value = &parsed->old_dirs.back();
      } else if (arg == "--user-data") {
        parsed->user_data.emplace_back();
        value = &parsed->user_data.back();
      } else if (arg == "--exe") {
        value = &parsed->exe;
      } else if (arg == "--type") {
        value = &parsed->type;
      }
      for (size_t n = 0; n < kTextOptionCount; ++n) {
        if (arg != kTextOptions[n].flag) continue;
        value = &parsed->texts[n];
        parsed->given[n] = true;
      }
      if (value == nullptr) return BadArgs("unknown option " + arg, err);
      // The value is taken as it stands, even when it starts with '-'.
      if (i + 1 >= args.size()) return BadArgs(arg + " needs a value", err);
      *value = args[++i];
    }
  }
  // Exactly two folders must be left: NEW_DIR and MEDIUM_DIR.
  if (parsed->dirs.size() != 2) return BadArgs("give NEW_DIR and MEDIUM_DIR", err);
  bool empty = parsed->dirs[0].empty() || parsed->dirs[1].empty();
  for (const std::string& old_dir : parsed->old_dirs) empty = empty || old_dir.empty();
  if (empty) return BadArgs("a folder name is empty", err);
  if (parsed->old_dirs.size() > kMaxVersions) {
    return BadArgs("more than " + std::to_string(kMaxVersions) +
                       " --old folders; a version record holds no more versions",
                   err);
  }
  std::string why;
  if (parsed->delta && parsed->old_dirs.empty()) {
    return BadArgs("--delta needs --old: patches are made against the released versions", err);
  }
  // --delta is refused when no compressor is available, with the reason CompressorAvailable gave.
  if (parsed->delta && !CompressorAvailable(&why)) return BadArgs(why, err);
  if (!parsed->user_data.empty() && parsed->old_dirs.empty()) {
    return BadArgs("--user-data needs --old: the patterns go into the version record", err);
  }
  return -1;
}

// The --user-data patterns in UTF-8, each once, in the order given.
int ReadUserData(const Args& args, std::vector<std::string>* patterns, std::string* err) {
  // Each pattern is converted from the locale's encoding before it is judged, and duplicates are
  // dropped after conversion, keeping the first. A pattern given twice counts once against
  // kMaxKeepPatterns.
  for (const std::string& given : args.user_data) {
    std::string pattern;
    if (!LocaleToUtf8(given, &pattern)) {
      return BadArgs("--user-data " + given + " is not text in the encoding of the locale", err);
    }
    if (!KeepPatternAcceptable(pattern.data(), pattern.size())) {
      return BadArgs("--user-data '" + pattern +
                         "' is no pattern of files in the game folder: names between '/' (a "
                         "folder ends in '/'), none empty, '.' or '..', no '\\', ':' or "
                         "control character, at most " +
                         std::to_string(kMaxListedPath) + " bytes",
                     err);
    }
    if (std::find(patterns->begin(), patterns->end(), pattern) == patterns->end()) {
      patterns->push_back(pattern);
    }
  }
  if (patterns->size() > kMaxKeepPatterns) {
    return BadArgs("more than " + std::to_string(kMaxKeepPatterns) +
                       " --user-data patterns; a version record holds no more",
                   err);
  }
  return -1;
}

// Each old version is known by its folder's name, which the version record
// and update-check --game show; two of one name could not be told apart.
int LabelVersions(const Args& args, std::vector<PackedVersion>* versions, std::string* err) {
  for (const std::string& dir : args.old_dirs) {
    std::string label;
    // The label is the folder's own name, converted to UTF-8 so it can go into the record.
    if (!LocaleToUtf8(LabelOfFolder(dir), &label)) {
      return BadArgs("the name of --old " + dir + " is not text in the encoding of the locale",
                     err);
    }
    const char* reason = UnusableLabelReason(label);
    if (reason != nullptr) return BadArgs("the name of --old " + dir + " " + reason, err);
    // Labels are compared byte for byte against every label taken so far, so the first clash is
    // reported naming both folders.
    for (const PackedVersion& other : *versions) {
      if (other.label != label) continue;
      return BadArgs("--old " + other.dir + " and --old " + dir + " are both named '" + label +
                         "'; the name labels the version, so each --old folder needs its own",
                     err);
    }
    // The version's files and losses are left empty here.
    versions->push_back({label, dir, {}, {}});
  }
  return -1;
}

// The code page 932 form of a text option, or false after reporting why
// there is none.
bool OptionText(const char* flag, const std::string& given, std::string* cp932, PackReport* report,
                std::string* err, int* code) {
  std::string utf8;
  // A value that is not locale text ends the run with kExitBadInput through *code. A value with no
  // code page 932 form is only recorded as a problem, so the report still shows it and nothing is
  // built.
  if (!LocaleToUtf8(given, &utf8)) {
    *err += std::string("update-pack: the value of ") + flag +
            " is not text in the encoding of the locale\n";
    *code = kExitBadInput;
    return false;
  }
  if (!EncodeCp932(utf8, cp932)) {
    AddPackProblem(report, flag, Severity::kError, "not-cp932",
                   "'" + utf8 + "' has no code page 932 form, which the updater shows");
    return false;
  }
  return true;
}

// The PATH folder as names below the medium, '/' between them; reports
// what keeps it from being one.
bool CheckPathFolder(const std::string& path, std::string* folder, PackReport* report) {
  folder->clear();
  // An empty PATH is accepted: the files then lie at the medium's top level.
  if (path.empty()) return true;
  if (!IsEntryInsideGameFolder(path.c_str())) {
    AddPackProblem(report, "--path", Severity::kError, "escapes-medium",
                   "the PATH folder must be a folder below the medium: no drive, colon or name "
                   "of dots only");
    return false;
  }
  // Separators are one-byte characters: code page 932 and UTF-8 agree there
  // once the names are known to be UTF-8 text, so the UTF-8 form is split.
  std::string utf8 = DecodeCp932(path);
  std::string name;
  // The loop runs one step past the end so the last name is checked too. Each '\' or '/' ends a
  // name, so "GAME\data" becomes "GAME/data".
  for (size_t i = 0; i <= utf8.size(); ++i) {
    if (i < utf8.size() && utf8[i] != '\\' && utf8[i] != '/') {
      name += utf8[i];
      continue;
    }
    if (!IsWindowsName(name)) {
      AddPackProblem(report, "--path", Severity::kError, "not-a-windows-name",
                     "'" + name + "' cannot be a folder name on Windows");
      return false;
    }
    if (IsDeviceName(name.data(), name.size())) {
      AddPackProblem(report, "--path", Severity::kError, "device-name",
                     "'" + name + "' opens a device on Windows, not a folder");
      return false;
    }
    *folder += (folder->empty() ? "" : "/") + name;
    name.clear();
  }
  return true;
}

// Checks the text options and the type; fills the keys to write.
int CheckOptions(const Args& args, std::vector<KeyValue>* keys, std::string* type,
                 std::string* path_folder, PackReport* report, std::string* err) {
  // Values start from each field's value after ResetSettings, so options not given keep those
  // values in the checks below.
  ResetSettings();
  int code = -1;
  std::string values[kTextOptionCount];
  for (size_t n = 0; n < kTextOptionCount; ++n) {
    const TextField* field = FindTextField(kTextOptions[n].key);
    values[n] = field->value;
    if (!args.given[n]) continue;
    std::string cp932;
    // On failure the field keeps its earlier value and the loop goes on, so every option is
    // reported.
    if (!OptionText(kTextOptions[n].flag, args.texts[n], &cp932, report, err, &code)) continue;
    values[n] = cp932;
    const char* reason = UnreadableValueReason(cp932);
    // The field's size includes its terminating byte. A field of size 64 holds at most 63 bytes.
    if (cp932.size() > field->size - 1) {
      AddPackProblem(report, kTextOptions[n].flag, Severity::kError, "value-too-long",
                     std::to_string(cp932.size()) + " bytes in code page 932; the field " +
                         field->name + " holds " + std::to_string(field->size - 1));
    } else if (reason != nullptr) {
      AddPackProblem(report, kTextOptions[n].flag, Severity::kError, "unreadable-value", reason);
    } else if (cp932 != field->value) {
      keys->push_back({kTextOptions[n].key, cp932});
    }
  }
  // A locale failure stops here, after every option has been looked at.
  if (code >= 0) return code;
  // reg_key is composed as REG_P\REG_S\REG_T, and cut at its field.
  size_t reg_key = values[3].size() + values[4].size() + values[5].size() + 2;
  if (reg_key > sizeof settings.reg_key - 1) {
    AddPackProblem(report, "--reg-p/--reg-s/--reg-t", Severity::kError, "value-too-long",
                   "the registry key REG_P\\REG_S\\REG_T is " + std::to_string(reg_key) +
                       " bytes; the updater cuts it at " +
                       std::to_string(sizeof settings.reg_key - 1) + " and looks in another key");
  }
  // The result is not needed here: a bad PATH leaves a recorded error, which keeps the medium from
  // being built.
  CheckPathFolder(values[2], path_folder, report);

  std::string type_text;
  if (OptionText("--type", args.type, &type_text, report, err, &code)) {
    // A type not starting with '[' is wrapped, so "SAVE" becomes "[SAVE]" and an empty type
    // becomes "[]".
    if (type_text.empty() || type_text[0] != '[') type_text = "[" + type_text + "]";
    const char* reason = UnusableTypeReason(type_text);
    if (reason != nullptr) {
      AddPackProblem(report, "--type", Severity::kError, "bad-type",
                     "'" + DecodeCp932(type_text) + "' cannot name the file type: " + reason);
    }
    *type = type_text;
  }
  return code;
}

// Without a PATH folder the packed files lie beside the medium's own, and a
// name that Windows takes for one of them would replace it or be replaced;
// update.exe counts even without --exe, since it may be put there by hand
// or by a later pack.
void CheckMediumNames(const std::string& path_folder, PackReport* report) {
  // With a PATH folder the packed files sit below it and cannot meet the medium's own names.
  if (!path_folder.empty()) return;
  std::string listed;
  for (const char* name : kMediumOwnNames) listed += std::string(listed.empty() ? "" : ", ") + name;
  for (const PackedFile& file : report->files) {
    // A folder of that name clashes as a file does.
    std::string key = SameFileKey(file.path);
    // Only the first name of the path is compared, so a folder at the top clashes as a file of
    // that name would.
    key = key.substr(0, key.find('/'));
    for (const char* name : kMediumOwnNames) {
      if (key != name) continue;
      AddPackProblem(report, file.path, Severity::kError, "clash-with-medium",
                     "with an empty PATH the files lie beside the medium's own (" + listed +
                         "), and this one would take the place of " + name);
    }
  }
}

// Returns -1 when the tree was read; otherwise it appends the reason and returns kExitBadInput.
int ReadTree(const char* what, const std::string& dir, Tree* tree, std::string* err) {
  std::string error;
  if (ListTree(dir, tree, &error)) return -1;
  *err += std::string("update-pack: cannot read ") + what + " " + dir + " (" + error + ")\n";
  return kExitBadInput;
}

int CheckMediumFolder(const Args& args, std::string* err) {
  const std::string& medium = args.dirs[1];
  // --force moves the medium aside and removes it: through a link that would
  // remove whatever the link leads to, and the overlap check below would
  // compare another name than the one removed.
  std::string link = FindLinkOnTheWay(medium);
  if (!link.empty()) {
    *err += "update-pack: the medium " + medium + " is reached through the link " + link +
            "; give the folder's own path\n";
    return kExitBadInput;
  }
  FolderState state = GetFolderState(medium);
  if (state == FolderState::kNotAFolder) {
    *err += "update-pack: " + medium + " is a file, not a folder for the medium\n";
    return kExitBadInput;
  }
  if (state == FolderState::kNotEmpty && !args.force) {
    *err += "update-pack: " + medium + " is not empty; --force replaces what it holds\n";
    return kExitBadInput;
  }
  // A medium inside a game tree would pack itself next time; a game tree
  // inside the medium would be lost when --force replaces it.
  std::vector<std::string> inputs = {args.dirs[0]};
  inputs.insert(inputs.end(), args.old_dirs.begin(), args.old_dirs.end());
  for (const std::string& input : inputs) {
    if (IsSameOrInside(medium, input) || IsSameOrInside(input, medium)) {
      *err += "update-pack: the medium " + medium + " and " + input + " overlap\n";
      return kExitBadInput;
    }
  }
  return -1;
}

// What the medium takes: update.ini, the record, each carried file in its
// form, update.exe, and a line of update.sha256 (a digest, two spaces, the
// path and a line end) for every file listed.
uint64_t MediumBytes(const PackReport& report, const std::string& path_folder, uint64_t exe_size) {
  // Each line holds 64 hex digits, two spaces and a line end, plus the path. "update.ini" takes 64
  // + 2 + 1 + 10 = 77 bytes.
  auto line = [](size_t path) { return uint64_t{64 + 2 + 1} + path; };
  // exe_size is 0 without --exe.
  uint64_t bytes = exe_size + report.settings_text.size() + report.record.size();
  bytes += line(strlen("update.ini"));
  if (!report.record.empty()) bytes += line(strlen("update.versions"));
  for (const PackedFile& file : report.files) {
    // Below a PATH folder the path grows by the folder and a '/'. With PATH "GAME", "a/b.dat"
    // counts 4 + 1 + 7 = 12.
    size_t path = file.path.size() + (path_folder.empty() ? 0 : path_folder.size() + 1);
    // Without --delta each file has its own line and its full size. With --delta only stored files
    // have their own line; carried_bytes covers their bytes, and each payload file adds a line of
    // its own name's length.
    if (!report.delta || file.form == FileForm::kStored) bytes += line(path);
    if (!report.delta) bytes += file.size;
    if (!report.delta) continue;
    bytes += file.carried_bytes;
    if (!file.whole_payload.empty()) bytes += line(file.whole_payload.size());
    for (const OldCopy& copy : file.old_copies) {
      if (!copy.payload.empty()) bytes += line(copy.payload.size());
    }
  }
  return bytes;
}

// One line on the terminal, written over as the files go by.
void ShowProgress(size_t files_done, size_t files, uint64_t bytes_done, uint64_t bytes) {
  // Megabytes are the byte counts shifted right by 20, rounded down. The leading '\r' makes each
  // call rewrite the same line.
  fprintf(stderr, "\rcompressing: %zu of %zu files, %llu of %llu MB read", files_done, files,
          static_cast<unsigned long long>(bytes_done >> 20),
          static_cast<unsigned long long>(bytes >> 20));
  fflush(stderr);
}

}  // namespace

int RunUpdatePack(const std::vector<std::string>& arg_list, std::string* out, std::string* err) {
  // --bind takes its own path before any of the pack's argument checks.
  if (AsksForBind(arg_list)) return RunBind(arg_list, out, err);
  Args args;
  int code = ParseArgs(arg_list, &args, out, err);
  if (code >= 0) return code;
  PackReport report;
  report.new_dir = args.dirs[0];
  report.medium_dir = args.dirs[1];
  code = LabelVersions(args, &report.versions, err);
  if (code >= 0) return code;
  code = ReadUserData(args, &report.user_data, err);
  if (code >= 0) return code;

  MediumSource source;
  source.new_dir = report.new_dir;
  source.exe = args.exe;
  // Only locale failures end the run here. Code page 932 and length problems are recorded and
  // carried on into the report.
  code = CheckOptions(args, &source.keys, &source.type, &source.path_folder, &report, err);
  if (code >= 0) return code;
  Tree new_tree;
  std::vector<Tree> old_trees(args.old_dirs.size());
  code = ReadTree("NEW_DIR", report.new_dir, &new_tree, err);
  // Reading stops at the first tree that cannot be read.
  for (size_t v = 0; v < old_trees.size() && code < 0; ++v) {
    code = ReadTree("OLD_DIR", args.old_dirs[v], &old_trees[v], err);
  }
  if (code >= 0) return code;
  uint64_t exe_size = 0;
  if (!args.exe.empty() && !IsReadableFile(args.exe, &exe_size)) {
    *err += "update-pack: cannot read the update.exe " + args.exe + "\n";
    return kExitBadInput;
  }
  // The medium's copy is bound to the medium before it is signed.
  std::string program;
  // The program must be bindable before anything is planned or written, since the medium's copy is
  // bound to the medium.
  if (!args.exe.empty() && ReadMediumFile(args.exe, &program) &&
      UnbindableReason(program) != nullptr) {
    *err += "update-pack: " + args.exe + " " + UnbindableReason(program) + "\n";
    return kExitBadInput;
  }
  // Checked after the inputs are read, so an unreadable input is reported first.
  code = CheckMediumFolder(args, err);
  if (code >= 0) return code;

  std::string error;
  // Planning must come before the record and update.ini are composed, since both are built from
  // the files it leaves in the report.
  if (!PlanFiles(report.new_dir, new_tree, old_trees, &report, &error)) {
    *err += "update-pack: " + error + "\n";
    return kExitBadInput;
  }
  CheckMediumNames(source.path_folder, &report);
  if (!report.versions.empty()) {
    report.record = ComposeVersionRecord(report.versions, report.release, report.user_data);
  }
  std::vector<std::string> entries;
  // update.ini lists the files by their code page 932 entries, in the order of report.files.
  for (const PackedFile& file : report.files) entries.push_back(file.entry);
  report.settings_text = ComposeSettings(source.keys, source.type, entries);
  // Measured while report.delta is still false, so every file counts whole. This is the figure the
  // delta percentage compares against; setting delta first would break it.
  report.whole_medium_bytes = MediumBytes(report, source.path_folder, exe_size);
  report.delta = args.delta;
  // Payloads are made only when no error is recorded, since the medium would not be built anyway.
  if (args.delta && CountPackProblems(report, Severity::kError) == 0) {
    bool made = MakePayloads(report.new_dir, &report, &source.payload_folder,
                             StderrIsTerminal() ? ShowProgress : nullptr, &error);
    // "\r" and the erase-to-end-of-line sequence clear the progress line before any other output.
    if (StderrIsTerminal()) fputs("\r\033[K", stderr);
    if (!made) {
      *err += "update-pack: " + error + "\n";
      return kExitBadInput;
    }
    // The record is composed again with the payload lines, so its size and the final medium size
    // include them.
    report.record = ComposeVersionRecord(report.versions, report.release, report.user_data,
                                         ComposePayloadLines(report));
    CheckPayloadsFit(&report);
  }
  if (!report.versions.empty()) CheckRecordFits(&report);
  report.medium_bytes = MediumBytes(report, source.path_folder, exe_size);

  // kExitCannotExpress stands whenever an error is recorded, and BuildMedium is not called then.
  code = kExitCannotExpress;
  if (CountPackProblems(report, Severity::kError) == 0) code = BuildMedium(source, &report, &error);
  // Only a bad-input result carries a reason for err.
  if (code == kExitBadInput) *err += "update-pack: " + error + "\n";
  // Moved onto the medium when it was written; left over otherwise.
  if (!source.payload_folder.empty() &&
      GetFolderState(source.payload_folder) != FolderState::kMissing) {
    RemoveTree(source.payload_folder);
  }
  *out += args.json ? FormatPackJson(report) : FormatPackHuman(report);
  return code;
}
