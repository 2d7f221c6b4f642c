// update-check --game: one medium packed from 1.00 and 1.01 to 1.02, and a
// player's folder per row, against the verdict the updater would reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "medium_fixture.h"
#include "sha256_bytes.h"

namespace {

// The install list names the three files the medium carries, with a backslash in data\a.dat and
// CRLF line ends; WriteMedium stores the same three under GAME/ with forward slashes and 1.02's
// bytes.
const char kIni[] =
    "#INSTALL_LST\r\n[SYSTEM]\r\n##\r\n#FILE\r\n[SYSTEM]\r\ngame.exe\r\ndata\\a.dat\r\nnew.dat\r\n"
    "##\r\n";

using Tree = std::map<std::string, std::string>;

// data/a.dat and game.exe changed in each release; data/b.dat came with
// 1.01, new.dat with 1.02; readme.txt never changed.
const Tree k100 = {{"data/a.dat", "dat 1.00"}, {"game.exe", "exe 1.00"}, {"readme.txt", "readme"}};
// "dat 1.01!" is one byte longer than "dat 1.00" and "dat 1.02", so 1.01's data/a.dat differs from
// the others in size as well as in bytes.
const Tree k101 = {{"data/a.dat", "dat 1.01!"},
                   {"data/b.dat", "b"},
                   {"game.exe", "exe 1.01"},
                   {"readme.txt", "readme"}};
const Tree k102 = {{"data/a.dat", "dat 1.02"},
                   {"data/b.dat", "b"},
                   {"game.exe", "exe 1.02"},
                   {"new.dat", "new"},
                   {"readme.txt", "readme"}};

// Builds one section of update.versions: a "version <label>" line, then one line per file with hex
// digest, byte size and path. std::map iterates in path order, so k100 yields 4 lines: the header,
// then data/a.dat, game.exe and readme.txt.
std::string VersionOf(const std::string& label, const Tree& tree) {
  std::string text = "version " + label + "\n";
  for (const auto& file : tree) {
    text +=
        Sha256Hex(file.second) + " " + std::to_string(file.second.size()) + " " + file.first + "\n";
  }
  return text;
}

const std::string kRecord = VersionOf("1.00", k100) + VersionOf("1.01", k101);

// One entry of update.sha256 in sha256sum text form: digest, two spaces, path.
std::string Line(const std::string& bytes, const std::string& path) {
  return Sha256Hex(bytes) + "  " + path + "\n";
}

// The medium: update.ini, the files it carries, update.sha256 and, unless
// record is empty, update.versions listed after update.ini.
void WriteMedium(Medium* medium, const std::string& record, bool list_record = true) {
  medium->Write("update.ini", kIni);
  std::string list = Line(kIni, "update.ini");
  // With an empty record no update.versions file is written at all, so the medium has no record.
  if (!record.empty()) {
    medium->Write("update.versions", record);
    // With list_record false the record is on the medium but absent from update.sha256, the case
    // UnlistedRecordIsNotBelieved checks.
    if (list_record) list += Line(record, "update.versions");
  }
  for (const char* name : {"game.exe", "data/a.dat", "new.dat"}) {
    medium->Write(std::string("GAME/") + name, k102.at(name));
    list += Line(k102.at(name), std::string("GAME/") + name);
  }
  // Written last, once every listed entry has been collected; update.sha256 does not list itself.
  medium->Write("update.sha256", list);
}

// Takes the tree by value, so the shared constants stay untouched and calls can be nested to apply
// several edits.
Tree With(Tree tree, const std::string& path, const std::string& bytes) {
  tree[path] = bytes;
  return tree;
}

Tree Without(Tree tree, const std::string& path) {
  tree.erase(path);
  return tree;
}

// Stands for a folder in a tree.
const std::string kFolder = "<folder>";

using Names = std::vector<std::string>;
// In install-list order, which is the order the report's copy list takes for a full update.
const Names kAll = {"game.exe", "data/a.dat", "new.dat"};

// One folder row. versions are the record versions the folder matches; between and unmatched
// describe near misses; copy is what the update would write. For example, HalfWayBetweenVersions
// has 1.01's a.dat in a 1.00 folder and gets between {1.00, 1.01}.
struct GameCase {
  const char* name;
  Tree game;
  int exit_code;
  const char* verdict;
  Names versions;
  Names between;
  Names unmatched;
  Names copy;
};

// Extra files such as a save, and missing files, still let 1.00 match. Bytes no version has, such
// as exe 0.99, refuse and are named in unmatched. A changed readme.txt also refuses even though
// the medium does not carry it. Copy leaves out files that already hold 1.02's bytes: Newer copies
// only the two 1.03 files, HalfUpdated skips game.exe, and Applied copies nothing.
const GameCase kGames[] = {
    {"Exact100WithSave", With(k100, "save/1.sav", "mine"), 0, "update", {"1.00"}, {}, {}, kAll},
    {"Exact101", k101, 0, "update", {"1.01"}, {}, {}, kAll},
    {"Older", With(k100, "game.exe", "exe 0.99"), 1, "refuse", {}, {"1.00"}, {"game.exe"}, kAll},
    {"Newer",
     With(With(k102, "game.exe", "exe 1.03"), "data/a.dat", "dat 1.03"),
     1,
     "refuse",
     {},
     {"1.01"},
     {"game.exe", "data/a.dat"},
     {"game.exe", "data/a.dat"}},
    {"RightSizeWrongBytes",
     With(k100, "data/a.dat", "dat 1.0x"),
     1,
     "refuse",
     {},
     {"1.00"},
     {"data/a.dat"},
     kAll},
    {"UncarriedOtherSize",
     With(k100, "readme.txt", "readme, edited"),
     1,
     "refuse",
     {},
     {"1.00"},
     {"readme.txt"},
     kAll},
    {"HalfWayBetweenVersions",
     With(k100, "data/a.dat", "dat 1.01!"),
     0,
     "update",
     {},
     {"1.00", "1.01"},
     {},
     kAll},
    {"MissingFiles",
     Without(Without(k100, "data/a.dat"), "readme.txt"),
     0,
     "update",
     {"1.00"},
     {},
     {},
     kAll},
    {"Applied", k102, 0, "applied", {"1.00", "1.01"}, {}, {}, {}},
    {"HalfUpdated",
     With(k101, "game.exe", "exe 1.02"),
     0,
     "update",
     {"1.01"},
     {},
     {},
     {"data/a.dat", "new.dat"}},
    // No file of the game is there, or only one that every release ships:
    // the player picked another folder, and the game itself would stay old.
    {"EmptyFolder", {}, 1, "refuse", {}, {}, {}, kAll},
    {"FolderAboveTheGame",
     {{"Game/game.exe", "exe 1.00"},
      {"Game/data/a.dat", "dat 1.00"},
      {"Game/readme.txt", "readme"}},
     1,
     "refuse",
     {},
     {},
     {},
     kAll},
    {"FolderInsideTheGame", {{"a.dat", "dat 1.00"}, {"b.dat", "b"}}, 1, "refuse", {}, {}, {}, kAll},
    {"OnlyTheReadMe", {{"readme.txt", "readme"}}, 1, "refuse", {}, {}, {}, kAll},
    // A folder where a file should be matches no version, as the updater
    // finds it.
    {"FolderInACarriedFilesPlace",
     With(k100, "game.exe", kFolder),
     1,
     "refuse",
     {"1.00"},
     {},
     {"game.exe"},
     kAll},
    {"FolderInAnUncarriedFilesPlace",
     With(k100, "readme.txt", kFolder),
     1,
     "refuse",
     {"1.00"},
     {},
     {"readme.txt"},
     kAll},
    // The folder is read as Windows reads it: names in any case.
    {"OtherCase",
     Without(With(k100, "GAME.EXE", "exe 1.00"), "game.exe"),
     0,
     "update",
     {"1.00"},
     {},
     {},
     kAll},
};

// Has no members; ValuesIn turns each kGames row into its own test.
class GameCaseTest : public ::testing::TestWithParam<GameCase> {};

// gtest finds this through argument-dependent lookup, so a failing row prints its name instead of
// a byte dump of the struct.
void PrintTo(const GameCase& c, std::ostream* os) {
  *os << c.name;
}

// get<std::string> throws on a non-string element, failing the test, and Names gives readable
// diffs in EXPECT_EQ.
Names Strings(const nlohmann::json& list) {
  Names names;
  for (const auto& item : list) names.push_back(item.get<std::string>());
  return names;
}

// The game folder follows --game and the medium comes last. Anything on stderr fails the test, and
// output that is not JSON makes parse throw.
nlohmann::json GameJson(const Medium& medium, const Medium& game, int* exit_code) {
  CheckRun run = RunCheck({"--json", "--game", game.dir(), medium.dir()});
  *exit_code = run.exit_code;
  EXPECT_EQ(run.err, "");
  return nlohmann::json::parse(run.out);
}

// The caller owns the returned Medium; every caller here wraps it in a unique_ptr. A kFolder value
// makes a directory at that path instead of a file.
Medium* WriteGame(const Tree& tree) {
  Medium* game = new Medium;
  for (const auto& file : tree) {
    if (file.second == kFolder) {
      game->Folder(file.first);
    } else {
      game->Write(file.first, file.second);
    }
  }
  return game;
}

TEST_P(GameCaseTest, ReachesTheUpdatersVerdict) {
  const GameCase& c = GetParam();
  Medium medium;
  WriteMedium(&medium, kRecord);
  std::unique_ptr<Medium> game(WriteGame(c.game));
  int exit_code = -1;
  nlohmann::json report = GameJson(medium, *game, &exit_code);
  // The medium itself is sound, so any problem here comes from judging the folder.
  EXPECT_EQ(report["problems"].size(), 0u) << report["problems"].dump(2);
  const nlohmann::json& judged = report["game"];
  EXPECT_EQ(exit_code, c.exit_code);
  EXPECT_EQ(judged["verdict"], c.verdict);
  // kRecord is always written and listed in this test, so the record is always believed.
  EXPECT_EQ(judged["record"], true);
  // applied must be true for the "applied" verdict and false for every other one.
  EXPECT_EQ(judged["applied"], std::string(c.verdict) == "applied");
  EXPECT_EQ(Strings(judged["versions"]), c.versions);
  EXPECT_EQ(Strings(judged["between"]), c.between);
  EXPECT_EQ(Strings(judged["unmatched"]), c.unmatched);
  EXPECT_EQ(Strings(judged["copy"]), c.copy);
  // The text names the same files.
  CheckRun text = RunCheck({"--game", game->dir(), medium.dir()});
  EXPECT_EQ(text.exit_code, c.exit_code);
  // The update prefix ends in ": " because counts of the plan follow it, as
  // UpdateLineCountsThePlan shows.
  const std::map<std::string, std::string> kVerdicts = {
      {"update", "update: "}, {"applied", "already applied"}, {"refuse", "refused"}};
  EXPECT_NE(text.out.find("\nVerdict:  " + kVerdicts.at(c.verdict)), std::string::npos) << text.out;
  // Each unmatched path must stand on its own line, indented by two spaces.
  for (const std::string& path : c.unmatched) {
    EXPECT_NE(text.out.find("\n  " + path + "\n"), std::string::npos) << text.out;
  }
}

// Test names come from the rows, so each row name must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Games, GameCaseTest, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<GameCase>& info) {
                           return info.param.name;
                         });

// Without a record the medium knows no old version: it skips what is new
// and refuses nothing.
TEST(GameCase, ListWithoutRecordNeverRefuses) {
  Medium medium;
  WriteMedium(&medium, "");
  // Without a record, an unknown game.exe still gets "update" with everything copied, and a full
  // 1.02 folder gets "applied" with nothing copied.
  for (const Tree& tree : {With(k100, "game.exe", "exe 0.99"), k102}) {
    std::unique_ptr<Medium> game(WriteGame(tree));
    int exit_code = -1;
    nlohmann::json report = GameJson(medium, *game, &exit_code);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(report["game"]["record"], false);
    EXPECT_EQ(report["game"]["verdict"], tree == k102 ? "applied" : "update");
    EXPECT_EQ(Strings(report["game"]["copy"]), tree == k102 ? Names{} : kAll);
  }
}

// A record the list does not vouch for is not believed.
TEST(GameCase, UnlistedRecordIsNotBelieved) {
  // The record is written but left out of update.sha256; the check only warns, exits 0 and judges
  // as if there were no record.
  Medium medium;
  WriteMedium(&medium, kRecord, false);
  std::unique_ptr<Medium> game(WriteGame(With(k100, "game.exe", "exe 0.99")));
  int exit_code = -1;
  nlohmann::json report = GameJson(medium, *game, &exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(report["game"]["verdict"], "update");
  EXPECT_EQ(report["game"]["record"], false);
  ASSERT_EQ(report["problems"].size(), 1u);
  EXPECT_EQ(report["problems"][0]["code"], "versions-unlisted");
  EXPECT_EQ(report["problems"][0]["severity"], "warning");
  EXPECT_EQ(report["proof"]["update_versions"], "unlisted");
}

struct BrokenRecordCase {
  const char* name;
  std::string listed;  // the record update.sha256 vouches for
  std::string on_medium;
  std::string problem;  // "line:code"
};

const BrokenRecordCase kBroken[] = {
    {"Malformed", kRecord + "junk\n", kRecord + "junk\n", "10:versions-malformed"},
    {"CrLf", "version 1.00\r\n", "version 1.00\r\n", "1:versions-malformed"},
    {"Altered", kRecord, VersionOf("1.00", k100), "2:file-differs"},
};

// The updater refuses such a medium at its start: the folder is not judged.
TEST(GameCase, BrokenRecordRefusesTheMedium) {
  for (const BrokenRecordCase& c : kBroken) {
    Medium medium;
    // WriteMedium lists the digest of listed; the next line then overwrites the file, so the list
    // can vouch for bytes the medium no longer holds.
    WriteMedium(&medium, c.listed);
    medium.Write("update.versions", c.on_medium);
    std::unique_ptr<Medium> game(WriteGame(k100));
    int exit_code = -1;
    nlohmann::json report = GameJson(medium, *game, &exit_code);
    EXPECT_EQ(exit_code, 1) << c.name;
    // With the medium refused, the folder is left unchecked instead of getting a verdict.
    EXPECT_EQ(report["game"]["verdict"], "unchecked") << c.name;
    ASSERT_EQ(report["problems"].size(), 1u) << c.name << report["problems"].dump(2);
    EXPECT_EQ(std::to_string(report["problems"][0]["line"].get<int>()) + ":" +
                  report["problems"][0]["code"].get<std::string>(),
              c.problem)
        << c.name;
  }
}

// Neither update.sha256 nor update.versions is written. The result is verdict "none", no proof
// object and exit 0.
TEST(GameCase, HandMadeMediumIsNotIdentified) {
  Medium medium;
  medium.Write("update.ini", kIni);
  for (const char* name : {"game.exe", "data/a.dat", "new.dat"}) {
    medium.Write(std::string("GAME/") + name, k102.at(name));
  }
  std::unique_ptr<Medium> game(WriteGame(k100));
  int exit_code = -1;
  nlohmann::json report = GameJson(medium, *game, &exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(report["game"]["verdict"], "none");
  EXPECT_FALSE(report.contains("proof"));
}

// A medium packed from 1.00 and 1.01 with --user-data config.ini, save/ and
// *.sav: its record lists the release, 1.02, and the patterns. config.ini
// changed in 1.02 and is carried; save/ is alike everywhere. 1.02 dropped
// manual.txt (alike in both), old/intro.dat and 1.01's slot1.sav.
const char kReleaseIni[] =
    "#INSTALL_LST\r\n[SYSTEM]\r\n##\r\n#FILE\r\n[SYSTEM]\r\nconfig.ini\r\ngame.exe\r\n"
    "data\\a.dat\r\nnew.dat\r\n##\r\n";

// readme.txt and save/system.dat are identical in all three trees, and config.ini changes in each
// release.
const Tree kR100 = {{"config.ini", "cfg 1.00"},      {"data/a.dat", "dat 1.00"},
                    {"game.exe", "exe 1.00"},        {"manual.txt", "manual"},
                    {"old/intro.dat", "intro 1.00"}, {"readme.txt", "readme"},
                    {"save/system.dat", "sys"}};
// slot1.sav exists only in 1.01 and matches the *.sav keep pattern.
const Tree kR101 = {
    {"config.ini", "cfg 1.01"}, {"data/a.dat", "dat 1.01!"}, {"data/b.dat", "b"},
    {"game.exe", "exe 1.01"},   {"manual.txt", "manual"},    {"old/intro.dat", "intro 1.01!"},
    {"readme.txt", "readme"},   {"save/system.dat", "sys"},  {"slot1.sav", "slot"}};
// The release drops manual.txt, old/intro.dat and slot1.sav, and adds new.dat.
const Tree kR102 = {{"config.ini", "cfg 1.02"}, {"data/a.dat", "dat 1.02"},
                    {"data/b.dat", "b"},        {"game.exe", "exe 1.02"},
                    {"new.dat", "new"},         {"readme.txt", "readme"},
                    {"save/system.dat", "sys"}};

// Three keep patterns: a file, a folder ending in a slash, and a wildcard.
const std::string kKeeps = "keep config.ini\nkeep save/\nkeep *.sav\n";
// VersionOf("", ...) starts with "version \n", 9 characters, which replace swaps for "release\n".
// The record then runs 8 lines for 1.00, 10 for 1.01, 8 for the release and 3 keep lines, 29 in
// all.
const std::string kReleaseRecord = VersionOf("1.00", kR100) + VersionOf("1.01", kR101) +
                                   VersionOf("", kR102).replace(0, 9, "release\n") + kKeeps;

// The record is always written and listed here, and config.ini is carried as a fourth file.
void WriteReleaseMedium(Medium* medium, const std::string& record) {
  medium->Write("update.ini", kReleaseIni);
  medium->Write("update.versions", record);
  std::string list = Line(kReleaseIni, "update.ini") + Line(record, "update.versions");
  for (const char* name : {"config.ini", "game.exe", "data/a.dat", "new.dat"}) {
    medium->Write(std::string("GAME/") + name, kR102.at(name));
    list += Line(kR102.at(name), std::string("GAME/") + name);
  }
  medium->Write("update.sha256", list);
}

// The plan for a folder: replace, add, remove and keep lists, plus the unmatched paths that cause
// a refusal.
struct PlanCase {
  const char* name;
  Tree game;
  const char* verdict;
  Names replace;
  Names add;
  Names remove;
  Names keep;
  Names unmatched;
};

// Only these two carried files differ across all old versions and 1.02. config.ini is also carried
// but is kept when present, so it is never replaced.
const Names kOldReplaced = {"game.exe", "data/a.dat"};

// Dropped files are removed when they hold some old version's bytes, even the other version's, as
// in DroppedFileOfTheOtherVersion. Edited bytes or a folder in their place keep them instead. A
// missing config.ini is added. Older and OnlyRewritableFiles refuse but still carry a plan.
// readme.txt never shows up in any list because it is alike in every tree.
const PlanCase kPlans[] = {
    {"Exact100",
     kR100,
     "update",
     kOldReplaced,
     {"new.dat"},
     {"manual.txt", "old/intro.dat"},
     {"config.ini", "save/system.dat"},
     {}},
    {"Exact101",
     kR101,
     "update",
     kOldReplaced,
     {"new.dat"},
     {"manual.txt", "old/intro.dat"},
     {"config.ini", "save/system.dat", "slot1.sav"},
     {}},
    // What the player changed stays and refuses nothing.
    {"PlayerChangedSettingsSaveAndManual",
     With(With(With(kR100, "config.ini", "my settings"), "save/system.dat", "my save"),
          "manual.txt", "my notes"),
     "update",
     kOldReplaced,
     {"new.dat"},
     {"old/intro.dat"},
     {"config.ini", "manual.txt", "save/system.dat"},
     {}},
    {"MissingSettingsAreInstalled",
     Without(kR100, "config.ini"),
     "update",
     kOldReplaced,
     {"config.ini", "new.dat"},
     {"manual.txt", "old/intro.dat"},
     {"save/system.dat"},
     {}},
    {"DroppedFileOfTheOtherVersion",
     With(kR100, "old/intro.dat", "intro 1.01!"),
     "update",
     kOldReplaced,
     {"new.dat"},
     {"manual.txt", "old/intro.dat"},
     {"config.ini", "save/system.dat"},
     {}},
    // Looked up as Windows looks names up: whatever their case.
    {"DroppedFileInOtherCase",
     Without(With(kR100, "MANUAL.TXT", "manual"), "manual.txt"),
     "update",
     kOldReplaced,
     {"new.dat"},
     {"manual.txt", "old/intro.dat"},
     {"config.ini", "save/system.dat"},
     {}},
    {"FolderInADroppedFilesPlace",
     With(kR100, "manual.txt", kFolder),
     "update",
     kOldReplaced,
     {"new.dat"},
     {"old/intro.dat"},
     {"config.ini", "manual.txt", "save/system.dat"},
     {}},
    {"Applied",
     With(kR102, "config.ini", "mine"),
     "applied",
     {},
     {},
     {},
     {"config.ini", "save/system.dat"},
     {}},
    {"NewButADroppedFileLeft",
     With(kR102, "manual.txt", "manual"),
     "update",
     {},
     {},
     {"manual.txt"},
     {"config.ini", "save/system.dat"},
     {}},
    {"Older",
     With(kR100, "game.exe", "exe 0.99"),
     "refuse",
     kOldReplaced,
     {"new.dat"},
     {"manual.txt", "old/intro.dat"},
     {"config.ini", "save/system.dat"},
     {"game.exe"}},
    // Settings and saves alone are no game.
    {"OnlyRewritableFiles",
     {{"config.ini", "cfg 1.00"}, {"save/system.dat", "sys"}},
     "refuse",
     {},
     {"game.exe", "data/a.dat", "new.dat"},
     {},
     {"config.ini", "save/system.dat"},
     {}},
};

class PlanCaseTest : public ::testing::TestWithParam<PlanCase> {};

void PrintTo(const PlanCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(PlanCaseTest, ReplacesAddsRemovesAndKeepsAsTheUpdater) {
  const PlanCase& c = GetParam();
  Medium medium;
  WriteReleaseMedium(&medium, kReleaseRecord);
  std::unique_ptr<Medium> game(WriteGame(c.game));
  int exit_code = -1;
  nlohmann::json report = GameJson(medium, *game, &exit_code);
  EXPECT_EQ(report["problems"].size(), 0u) << report["problems"].dump(2);
  const nlohmann::json& judged = report["game"];
  EXPECT_EQ(judged["verdict"], c.verdict);
  // Only a refusal exits 1; update and applied exit 0.
  EXPECT_EQ(exit_code, std::string(c.verdict) == "refuse" ? 1 : 0);
  EXPECT_EQ(Strings(judged["replace"]), c.replace);
  EXPECT_EQ(Strings(judged["add"]), c.add);
  EXPECT_EQ(Strings(judged["remove"]), c.remove);
  EXPECT_EQ(Strings(judged["keep"]), c.keep);
  EXPECT_EQ(Strings(judged["unmatched"]), c.unmatched);
  // copy is what it always was: every file the update writes, in list order.
  Names copy;
  // Expected copy: the union of replace and add, in install-list order, so config.ini comes first
  // when it is added.
  for (const char* name : {"config.ini", "game.exe", "data/a.dat", "new.dat"}) {
    if (std::count(c.replace.begin(), c.replace.end(), name) +
            std::count(c.add.begin(), c.add.end(), name) >
        0) {
      copy.push_back(name);
    }
  }
  EXPECT_EQ(Strings(judged["copy"]), copy);
  CheckRun text = RunCheck({"--game", game->dir(), medium.dir()});
  // The text run still happens for refusals, but only non-refused plans are checked line by line.
  if (std::string(c.verdict) == "refuse") return;
  // Labels are padded to nine characters, so each expected line reads "\n  " + label + path with
  // the paths aligned.
  for (const auto& [what, paths] :
       {std::make_pair("replace  ", &c.replace), std::make_pair("add      ", &c.add),
        std::make_pair("remove   ", &c.remove), std::make_pair("keep     ", &c.keep)}) {
    for (const std::string& path : *paths) {
      EXPECT_NE(text.out.find(std::string("\n  ") + what + path + "\n"), std::string::npos)
          << text.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Games, PlanCaseTest, ::testing::ValuesIn(kPlans),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                           return info.param.name;
                         });

TEST(GameCase, UpdateLineCountsThePlan) {
  Medium medium;
  WriteReleaseMedium(&medium, kReleaseRecord);
  std::unique_ptr<Medium> game(WriteGame(kR101));
  CheckRun text = RunCheck({"--game", game->dir(), medium.dir()});
  // For kR101 the count is 2 replaced (game.exe, data/a.dat) plus 1 added (new.dat) = 3 to copy, 2
  // to remove (manual.txt, old/intro.dat), and 3 kept (config.ini, save/system.dat, slot1.sav).
  EXPECT_NE(text.out.find("\nVerdict:  update: 3 files to copy (2 replaced, 1 added), 2 to "
                          "remove, 3 kept\n"),
            std::string::npos)
      << text.out;
}

// Without --game the report says what each version loses to the release,
// and which files the game rewrites.
TEST(GameCase, RecordPlanWithoutGame) {
  Medium medium;
  WriteReleaseMedium(&medium, kReleaseRecord);
  int exit_code = -1;
  nlohmann::json report = CheckJson(medium, &exit_code);
  EXPECT_EQ(exit_code, 0) << report["problems"].dump(2);
  const nlohmann::json& proof = report["proof"];
  EXPECT_EQ(Strings(proof["versions"]), (Names{"1.00", "1.01"}));
  // 7 is the number of files in kR102.
  EXPECT_EQ(proof["release"], 7);
  EXPECT_EQ(Strings(proof["keep"]), (Names{"config.ini", "save/", "*.sav"}));
  // One entry per version, in record order. slot1.sav is not among 1.01's losses because *.sav
  // keeps it.
  ASSERT_EQ(proof["loses"].size(), 2u);
  EXPECT_EQ(proof["loses"][0]["label"], "1.00");
  EXPECT_EQ(Strings(proof["loses"][0]["files"]), (Names{"manual.txt", "old/intro.dat"}));
  EXPECT_EQ(proof["loses"][1]["label"], "1.01");
  EXPECT_EQ(Strings(proof["loses"][1]["files"]), (Names{"manual.txt", "old/intro.dat"}));
  CheckRun text = RunCheck({medium.dir()});
  EXPECT_NE(text.out.find("\nVersions: 1.00, 1.01\nRelease:  7 files\nKeep:     config.ini, "
                          "save/, *.sav\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(":\n  1.00:\n    manual.txt\n    old/intro.dat\n  1.01:\n    "
                          "manual.txt\n    old/intro.dat\n"),
            std::string::npos)
      << text.out;
  // A record without a release section removes nothing.
  Medium old;
  // kRecord has version sections only: no release line and no keep lines.
  WriteMedium(&old, kRecord);
  report = CheckJson(old, &exit_code);
  EXPECT_TRUE(report["proof"]["release"].is_null());
  EXPECT_EQ(report["proof"]["keep"], nlohmann::json::array());
  EXPECT_EQ(Strings(report["proof"]["loses"][0]["files"]), Names{});
  EXPECT_NE(RunCheck({old.dir()})
                .out.find("\nRelease:  (not in update.versions: the update "
                          "removes no file)\n"),
            std::string::npos);
}

// The record's new parts are held to the updater's reader like the rest.
TEST(GameCase, MalformedReleaseOrKeepRefusesTheMedium) {
  const std::string versions = VersionOf("1.00", kR100) + VersionOf("1.01", kR101);
  const std::string release = VersionOf("", kR102).replace(0, 9, "release\n");
  const std::pair<std::string, int> cases[] = {
      {versions + release + "release\n", 27},
      {versions + release + kKeeps + Line("x", "z.dat").replace(64, 2, " 1 "), 30},
      {versions + "keep save/\nkeep save/\n", 20},
      {versions + "keep ../save/\n", 19},
      {release + versions, 1},
  };
  for (const auto& [record, line] : cases) {
    Medium medium;
    // WriteReleaseMedium lists each record, so only the reader of update.versions can object.
    WriteReleaseMedium(&medium, record);
    std::unique_ptr<Medium> game(WriteGame(kR100));
    int exit_code = -1;
    nlohmann::json report = GameJson(medium, *game, &exit_code);
    EXPECT_EQ(exit_code, 1) << record;
    EXPECT_EQ(report["game"]["verdict"], "unchecked");
    ASSERT_EQ(report["problems"].size(), 1u) << report["problems"].dump(2);
    EXPECT_EQ(report["problems"][0]["code"], "versions-malformed");
    EXPECT_EQ(report["problems"][0]["line"], line) << record;
  }
}

TEST(GameCase, ArgumentsAndFolders) {
  Medium medium;
  WriteMedium(&medium, kRecord);
  // Each malformed invocation exits 2, apart from the 1 that marks a refusal: --game without a
  // folder, a folder that does not exist, and --game given twice.
  EXPECT_EQ(RunCheck({"--game"}).exit_code, 2);
  EXPECT_EQ(RunCheck({"--game", medium.dir() + "/none", medium.dir()}).exit_code, 2);
  EXPECT_EQ(RunCheck({"--game", medium.dir(), "--game", medium.dir()}).exit_code, 2);
  // Without --game the report has no game object.
  int exit_code = -1;
  nlohmann::json report = CheckJson(medium, &exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(report.contains("game"));
  // "present" means the record is on the medium and listed in update.sha256.
  EXPECT_EQ(report["proof"]["update_versions"], "present");
  EXPECT_EQ(Strings(report["proof"]["versions"]), (Names{"1.00", "1.01"}));
}

}  // namespace
