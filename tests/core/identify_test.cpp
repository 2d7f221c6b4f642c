// The judgement of a game folder against the versions a medium knows: each
// row is a folder, judged as the updater reads it, carried files first.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "versions/identify.h"

namespace {

// A stand-in digest: 32 bytes of one value.
std::string Digest(unsigned char value) {
  return std::string(kSha256Size, static_cast<char>(value));
}

std::string Line(unsigned char digest, uint64_t size, const std::string& path) {
  char hex[2 * kSha256Size + 1];
  FormatDigest(reinterpret_cast<const unsigned char*>(Digest(digest).data()), hex);
  return std::string(hex) + " " + std::to_string(size) + " " + path + "\n";
}

// 1.00 and 1.01 as released; 1.02 is the update. data/a.dat and game.exe
// changed in every release, new.dat came with 1.02; readme.txt never
// changed and data/b.dat came with 1.01, so the update carries neither.
const std::string kRecord =
    "version 1.00\n" + Line(0xA0, 5, "data/a.dat") + Line(0xE0, 100, "game.exe") +
    Line(0x55, 10, "readme.txt") + "version 1.01\n" + Line(0xA1, 6, "data/a.dat") +
    Line(0xB1, 7, "data/b.dat") + Line(0xE1, 101, "game.exe") + Line(0x55, 10, "readme.txt");

struct Carried {
  const char* path;
  unsigned char new_digest;
};
const Carried kCarried[] = {{"game.exe", 0xE2}, {"data/a.dat", 0xA2}, {"new.dat", 0x72}};

struct GameFile {
  unsigned char digest;
  uint64_t size;
  bool blocked = false;  // a folder in its place, or a file that cannot be read
};
using Game = std::map<std::string, GameFile>;

const Game k100 = {
    {"data/a.dat", {0xA0, 5}}, {"game.exe", {0xE0, 100}}, {"readme.txt", {0x55, 10}}};
const Game k101 = {{"data/a.dat", {0xA1, 6}},
                   {"data/b.dat", {0xB1, 7}},
                   {"game.exe", {0xE1, 101}},
                   {"readme.txt", {0x55, 10}}};
const Game k102 = {{"data/a.dat", {0xA2, 8}},
                   {"data/b.dat", {0xB1, 7}},
                   {"game.exe", {0xE2, 102}},
                   {"new.dat", {0x72, 1}},
                   {"readme.txt", {0x55, 10}}};

Game With(Game game, const std::string& path, GameFile file) {
  game[path] = file;
  return game;
}

Game Without(Game game, const std::string& path) {
  game.erase(path);
  return game;
}

GameFileFound Found(const Game& game, const std::string& path) {
  auto found = game.find(path);
  if (found == game.end()) return kFoundNothing;
  return found->second.blocked ? kFoundBlocked : kFoundFile;
}

struct Verdict {
  IdentifyOutcome outcome;
  std::vector<std::string> copied;   // carried files not new or kept, in update.ini order
  std::vector<std::string> unknown;  // carried first, then uncarried in byte order
  std::vector<std::string> matches;  // labels
  std::vector<std::string> seen;     // labels
  std::vector<std::string> removed;  // dropped files judged the release's, in byte order
  std::vector<std::string> kept;     // carried first, then uncarried in byte order
};

struct Judge {
  explicit Judge(const std::string& text, const Carried* carried_files = kCarried,
                 size_t carried_count = sizeof kCarried / sizeof kCarried[0])
      : record(text), carried_files(carried_files), carried_count(carried_count) {}
  std::string record;
  const Carried* carried_files;
  size_t carried_count;
  std::vector<VersionHeading> versions = std::vector<VersionHeading>(kMaxVersions);
  std::vector<size_t> lines;
  std::vector<size_t> release;
  std::vector<KeepPattern> keep = std::vector<KeepPattern>(kMaxKeepPatterns);
  std::vector<unsigned char> carried;
  std::vector<std::string> uncarried_paths;
  std::vector<std::string> dropped_paths;  // NextUncarriedFile's dropped flags
  std::vector<std::string> kept_paths;     // and its kept flags

  KnownVersions Known(bool with_record) {
    KnownVersions known = {};
    if (!with_record) return known;
    EXPECT_EQ(FirstMalformedVersionLine(record.data(), record.size()), 0u);
    known.record = record.data();
    known.size = record.size();
    known.versions = versions.data();
    known.version_count =
        ListVersions(record.data(), record.size(), versions.data(), versions.size());
    lines.resize(record.size() / kMinVersionFileLine);
    known.lines = lines.data();
    known.line_count = IndexVersionFiles(record.data(), record.size(), lines.data(), lines.size());
    release.resize(record.size() / kMinVersionFileLine);
    known.release_lines = release.data();
    known.release_count =
        ListReleaseFiles(record.data(), record.size(), release.data(), release.size());
    known.has_release = HasReleaseSection(record.data(), record.size());
    known.keep = keep.data();
    known.keep_count = ListKeepPatterns(record.data(), record.size(), keep.data(), keep.size());
    carried.assign(known.line_count, 7);
    return known;
  }

  Verdict Run(const Game& game, bool with_record = true) {
    KnownVersions known = Known(with_record);
    Identification id;
    StartIdentification(&id, &known, carried.data());
    Verdict verdict;
    for (size_t n = 0; n < carried_count; ++n) {
      const Carried& c = carried_files[n];
      auto found = game.find(c.path);
      std::string digest = found == game.end() ? "" : Digest(found->second.digest);
      std::string new_digest = Digest(c.new_digest);
      FileJudgement judged = JudgeCarriedFile(
          &id, c.path, strlen(c.path), reinterpret_cast<const unsigned char*>(new_digest.data()),
          Found(game, c.path), reinterpret_cast<const unsigned char*>(digest.data()));
      EXPECT_EQ(judged == kFileMissing, found == game.end()) << c.path;
      EXPECT_NE(judged, kFileDropped) << c.path;
      if (judged != kFileNew && judged != kFileKept) verdict.copied.push_back(c.path);
      if (judged == kFileUnknown) verdict.unknown.push_back(c.path);
      if (judged == kFileKept) verdict.kept.push_back(c.path);
    }
    size_t cursor = 0;
    UncarriedFile file;
    uncarried_paths.clear();
    dropped_paths.clear();
    kept_paths.clear();
    while (NextUncarriedFile(&id, &cursor, &file)) {
      std::string path(file.path, file.length);
      uncarried_paths.push_back(path);
      if (file.dropped) dropped_paths.push_back(path);
      if (file.kept) kept_paths.push_back(path);
      auto found = game.find(path);
      FileJudgement judged;
      if (file.dropped && !file.kept) {
        std::string digest = found == game.end() ? "" : Digest(found->second.digest);
        judged = JudgeDroppedFile(&id, &file, Found(game, path),
                                  reinterpret_cast<const unsigned char*>(digest.data()));
        EXPECT_TRUE(judged == kFileDropped || judged == kFileKept || judged == kFileMissing)
            << path;
      } else {
        judged = JudgeUncarriedFile(&id, &file, Found(game, path),
                                    found == game.end() ? 0 : found->second.size);
        EXPECT_NE(judged, kFileDropped) << path;
      }
      EXPECT_NE(judged, kFileNew) << path;
      if (judged == kFileUnknown) verdict.unknown.push_back(path);
      if (judged == kFileDropped) verdict.removed.push_back(path);
      if (judged == kFileKept) verdict.kept.push_back(path);
    }
    verdict.outcome = IdentificationOutcome(&id);
    for (size_t v = 0; v < known.version_count; ++v) {
      std::string label(record, versions[v].label_offset, versions[v].label_length);
      if (VersionMatches(&id, v)) verdict.matches.push_back(label);
      if (VersionSeen(&id, v)) verdict.seen.push_back(label);
    }
    return verdict;
  }
};

using Names = std::vector<std::string>;

struct FolderCase {
  const char* name;
  Game game;
  IdentifyOutcome outcome;
  Names copied;
  Names unknown;
  Names matches;
  Names seen;
};

const Names kAllCarried = {"game.exe", "data/a.dat", "new.dat"};

const FolderCase kFolders[] = {
    {"Exact100", k100, kIdentifyUpdate, kAllCarried, {}, {"1.00"}, {"1.00"}},
    {"Exact101", k101, kIdentifyUpdate, kAllCarried, {}, {"1.01"}, {"1.01"}},
    // A save beside the game is no file of any version: never looked at.
    {"SaveFileBeside",
     With(k100, "save/1.sav", {0x99, 3}),
     kIdentifyUpdate,
     kAllCarried,
     {},
     {"1.00"},
     {"1.00"}},
    // 1.01's data/a.dat with 1.00's game.exe: the medium carries both.
    {"HalfWayBetween",
     With(k100, "data/a.dat", {0xA1, 6}),
     kIdentifyUpdate,
     kAllCarried,
     {},
     {},
     {"1.00", "1.01"}},
    {"Older",
     With(With(k100, "game.exe", {0xE9, 99}), "data/a.dat", {0xA9, 4}),
     kIdentifyRefuse,
     kAllCarried,
     {"game.exe", "data/a.dat"},
     {},
     {}},
    {"Newer",
     With(With(k102, "game.exe", {0xE3, 103}), "data/a.dat", {0xA3, 9}),
     kIdentifyRefuse,
     Names{"game.exe", "data/a.dat"},
     {"game.exe", "data/a.dat"},
     {},
     {"1.01"}},
    // Same size as 1.00's, other bytes: the hash tells them apart.
    {"CarriedRightSizeWrongBytes",
     With(k100, "data/a.dat", {0xAF, 5}),
     kIdentifyRefuse,
     kAllCarried,
     {"data/a.dat"},
     {},
     {"1.00"}},
    {"UncarriedWrongSize",
     With(k100, "readme.txt", {0x55, 11}),
     kIdentifyRefuse,
     kAllCarried,
     {"readme.txt"},
     {},
     {"1.00"}},
    // Only the size of an uncarried file is read: other bytes pass.
    {"UncarriedSameSizeOtherBytes",
     With(k100, "readme.txt", {0x56, 10}),
     kIdentifyUpdate,
     kAllCarried,
     {},
     {"1.00"},
     {"1.00"}},
    // A file the update brings, already there with other bytes.
    {"CarriedNewPathOtherBytes",
     With(k100, "new.dat", {0x71, 1}),
     kIdentifyRefuse,
     kAllCarried,
     {"new.dat"},
     {"1.00"},
     {"1.00"}},
    {"MissingFilesAllowed",
     Without(Without(k100, "data/a.dat"), "readme.txt"),
     kIdentifyUpdate,
     kAllCarried,
     {},
     {"1.00"},
     {"1.00"}},
    // No file of the game, so nothing to say which release it is: an
    // update written there would leave the real game old.
    {"EmptyFolder", {}, kIdentifyRefuse, kAllCarried, {}, {}, {}},
    // The folder above the game, or one inside it: the names are there, at
    // other places.
    {"FolderAboveTheGame",
     {{"game/game.exe", {0xE0, 100}},
      {"game/data/a.dat", {0xA0, 5}},
      {"game/readme.txt", {0x55, 10}}},
     kIdentifyRefuse,
     kAllCarried,
     {},
     {},
     {}},
    {"FolderInsideTheGame",
     {{"a.dat", {0xA0, 5}}, {"b.dat", {0xB1, 7}}},
     kIdentifyRefuse,
     kAllCarried,
     {},
     {},
     {}},
    // A read-me that every release ships says nothing of the game's files.
    {"OnlyAFileEveryVersionShares",
     {{"readme.txt", {0x55, 10}}, {"save/1.sav", {0x99, 3}}},
     kIdentifyRefuse,
     kAllCarried,
     {},
     {},
     {}},
    // One file of four at its size is no evidence either.
    {"OneOfFourBySize",
     {{"data/b.dat", {0xB1, 7}}},
     kIdentifyRefuse,
     kAllCarried,
     {},
     {},
     {"1.01"}},
    // Neither carried file is there, but half of 1.01's files are, at
    // their sizes: an installation that left some out.
    {"HalfOfAVersionBySize",
     Without(Without(k101, "game.exe"), "data/a.dat"),
     kIdentifyUpdate,
     kAllCarried,
     {},
     {"1.00", "1.01"},
     {"1.01"}},
    // A folder where a file should be matches no version, carried or not.
    {"FolderInACarriedFilesPlace",
     With(k100, "game.exe", {0, 0, true}),
     kIdentifyRefuse,
     kAllCarried,
     {"game.exe"},
     {"1.00"},
     {"1.00"}},
    {"FolderInAnUncarriedFilesPlace",
     With(k100, "readme.txt", {0, 0, true}),
     kIdentifyRefuse,
     kAllCarried,
     {"readme.txt"},
     {"1.00"},
     {"1.00"}},
    {"Applied", k102, kIdentifyApplied, {}, {}, {"1.00", "1.01"}, {"1.01"}},
    // Its files are the update's own, which no old version has.
    {"AppliedWithoutUncarried",
     Without(Without(k102, "readme.txt"), "data/b.dat"),
     kIdentifyApplied,
     {},
     {},
     {},
     {}},
    // A run cut short after game.exe: only the rest is copied.
    {"HalfUpdated",
     With(k100, "game.exe", {0xE2, 102}),
     kIdentifyUpdate,
     Names{"data/a.dat", "new.dat"},
     {},
     {"1.00"},
     {"1.00"}},
    {"AppliedButOneCarriedMissing",
     Without(k102, "new.dat"),
     kIdentifyUpdate,
     Names{"new.dat"},
     {},
     {"1.00", "1.01"},
     {"1.01"}},
};

class IdentifyTest : public ::testing::TestWithParam<FolderCase> {};

void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(IdentifyTest, JudgesTheFolder) {
  const FolderCase& c = GetParam();
  Judge judge(kRecord);
  Verdict verdict = judge.Run(c.game);
  EXPECT_EQ(verdict.outcome, c.outcome);
  EXPECT_EQ(verdict.copied, c.copied);
  EXPECT_EQ(verdict.unknown, c.unknown);
  EXPECT_EQ(verdict.matches, c.matches);
  EXPECT_EQ(verdict.seen, c.seen);
  EXPECT_EQ(judge.uncarried_paths, (Names{"data/b.dat", "readme.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Folders, IdentifyTest, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                           return info.param.name;
                         });

// A medium without a record knows no old version: it skips what is new and
// refuses nothing.
TEST(Identify, WithoutRecordNeverRefuses) {
  Judge judge("");
  Verdict older = judge.Run(With(k100, "game.exe", {0xE9, 99}), false);
  EXPECT_EQ(older.outcome, kIdentifyUpdate);
  EXPECT_EQ(older.copied, kAllCarried);
  EXPECT_TRUE(older.unknown.empty());
  EXPECT_TRUE(judge.uncarried_paths.empty());
  Verdict half = judge.Run(With(k100, "game.exe", {0xE2, 102}), false);
  EXPECT_EQ(half.outcome, kIdentifyUpdate);
  EXPECT_EQ(half.copied, (Names{"data/a.dat", "new.dat"}));
  EXPECT_EQ(judge.Run(k102, false).outcome, kIdentifyApplied);
  EXPECT_EQ(judge.Run(Without(k102, "new.dat"), false).outcome, kIdentifyUpdate);
}

// A carried file unchanged in one version and changed in another: equal to
// the first's bytes, it is new and that version is seen.
TEST(Identify, CarriedFileSameInOneOldVersion) {
  Judge judge("version 1.00\n" + Line(0xE2, 102, "game.exe") + "version 1.01\n" +
              Line(0xE1, 101, "game.exe"));
  Verdict verdict = judge.Run({{"game.exe", {0xE2, 102}}, {"data/a.dat", {0xA2, 8}}});
  EXPECT_EQ(verdict.seen, (Names{"1.00"}));
  // 1.01 is not contradicted by new bytes, but none of its own is there.
  EXPECT_EQ(verdict.matches, (Names{"1.00"}));
}

// A carried file that cannot be read: with a record it matches nothing and
// is not looked at again as an uncarried one; without a record it is copied.
TEST(Identify, UnreadableCarriedFile) {
  Judge judge(kRecord);
  for (bool with_record : {true, false}) {
    KnownVersions known = {};
    if (with_record) {
      known.record = judge.record.data();
      known.size = judge.record.size();
      known.versions = judge.versions.data();
      known.version_count =
          ListVersions(known.record, known.size, judge.versions.data(), judge.versions.size());
      judge.lines.resize(known.size / kMinVersionFileLine);
      known.lines = judge.lines.data();
      known.line_count =
          IndexVersionFiles(known.record, known.size, judge.lines.data(), judge.lines.size());
      judge.carried.assign(known.line_count, 0);
    }
    Identification id;
    StartIdentification(&id, &known, judge.carried.data());
    const std::string new_digest = Digest(0xE2);
    EXPECT_EQ(JudgeCarriedFile(&id, "game.exe", 8,
                               reinterpret_cast<const unsigned char*>(new_digest.data()),
                               kFoundBlocked, nullptr),
              with_record ? kFileUnknown : kFileOld);
    size_t cursor = 0;
    UncarriedFile file;
    Names uncarried;
    while (NextUncarriedFile(&id, &cursor, &file)) uncarried.emplace_back(file.path, file.length);
    EXPECT_EQ(uncarried, with_record ? (Names{"data/a.dat", "data/b.dat", "readme.txt"}) : Names{});
    EXPECT_EQ(IdentificationOutcome(&id), with_record ? kIdentifyRefuse : kIdentifyUpdate);
  }
}

// 1.00 and 1.01 as released, then the release 1.02 and the files the game
// rewrites. config.ini changed in 1.02, so the update carries it; save/ is
// the same in every release, so it does not. manual.txt (alike in both) and
// old/intro.dat (other bytes in each) are gone from 1.02; slot1.sav, which
// 1.01 shipped, is gone too but matches a keep pattern. README.TXT is
// 1.02's readme.txt in another case: Windows holds one file for both.
const std::string kReleaseRecord =
    "version 1.00\n" + Line(0xC0, 4, "config.ini") + Line(0xA0, 5, "data/a.dat") +
    Line(0xE0, 100, "game.exe") + Line(0xD0, 9, "manual.txt") + Line(0x10, 3, "old/intro.dat") +
    Line(0x55, 10, "readme.txt") + Line(0x5A, 2, "save/system.dat") + "version 1.01\n" +
    Line(0x55, 10, "README.TXT") + Line(0xC1, 4, "config.ini") + Line(0xA1, 6, "data/a.dat") +
    Line(0xB1, 7, "data/b.dat") + Line(0xE1, 101, "game.exe") + Line(0xD0, 9, "manual.txt") +
    Line(0x11, 3, "old/intro.dat") + Line(0x5A, 2, "save/system.dat") + Line(0x5B, 3, "slot1.sav") +
    "release\n" + Line(0xC2, 4, "config.ini") + Line(0xA2, 8, "data/a.dat") +
    Line(0xB1, 7, "data/b.dat") + Line(0xE2, 102, "game.exe") + Line(0x72, 1, "new.dat") +
    Line(0x55, 10, "readme.txt") + Line(0x5A, 2, "save/system.dat") +
    "keep config.ini\nkeep save/\nkeep *.sav\n";

const Carried kReleaseCarried[] = {
    {"config.ini", 0xC2}, {"game.exe", 0xE2}, {"data/a.dat", 0xA2}, {"new.dat", 0x72}};

const Game kR100 = {{"config.ini", {0xC0, 4}},     {"data/a.dat", {0xA0, 5}},
                    {"game.exe", {0xE0, 100}},     {"manual.txt", {0xD0, 9}},
                    {"old/intro.dat", {0x10, 3}},  {"readme.txt", {0x55, 10}},
                    {"save/system.dat", {0x5A, 2}}};
const Game kR101 = {
    {"config.ini", {0xC1, 4}},  {"data/a.dat", {0xA1, 6}},      {"data/b.dat", {0xB1, 7}},
    {"game.exe", {0xE1, 101}},  {"manual.txt", {0xD0, 9}},      {"old/intro.dat", {0x11, 3}},
    {"README.TXT", {0x55, 10}}, {"save/system.dat", {0x5A, 2}}, {"slot1.sav", {0x5B, 3}}};
const Game kR102 = {{"config.ini", {0xC2, 4}},     {"data/a.dat", {0xA2, 8}},
                    {"data/b.dat", {0xB1, 7}},     {"game.exe", {0xE2, 102}},
                    {"new.dat", {0x72, 1}},        {"readme.txt", {0x55, 10}},
                    {"save/system.dat", {0x5A, 2}}};

struct ReleaseCase {
  const char* name;
  Game game;
  IdentifyOutcome outcome;
  Names copied;
  Names removed;
  Names kept;
  Names unknown;
  Names matches;
};

const Names kCopied = {"game.exe", "data/a.dat", "new.dat"};
// What the update keeps of any folder: the carried config.ini when it is
// there, and every path of save/ and *.sav, unlooked at.
const Names kKeptAlways = {"save/system.dat", "slot1.sav"};
const Names kKeptWithConfig = {"config.ini", "save/system.dat", "slot1.sav"};

const ReleaseCase kReleaseFolders[] = {
    {"Exact100",
     kR100,
     kIdentifyUpdate,
     kCopied,
     {"manual.txt", "old/intro.dat"},
     kKeptWithConfig,
     {},
     {"1.00"}},
    {"Exact101",
     kR101,
     kIdentifyUpdate,
     kCopied,
     {"manual.txt", "old/intro.dat"},
     kKeptWithConfig,
     {},
     {"1.01"}},
    // The player's settings and saves are theirs: never a reason to refuse.
    {"PlayerChangedConfigAndSave",
     With(With(kR100, "config.ini", {0xC9, 40}), "save/system.dat", {0x59, 99}),
     kIdentifyUpdate,
     kCopied,
     {"manual.txt", "old/intro.dat"},
     kKeptWithConfig,
     {},
     {"1.00"}},
    // A missing rewritable file is installed.
    {"ConfigMissingIsInstalled",
     Without(kR100, "config.ini"),
     kIdentifyUpdate,
     {"config.ini", "game.exe", "data/a.dat", "new.dat"},
     {"manual.txt", "old/intro.dat"},
     kKeptAlways,
     {},
     {"1.00"}},
    // A dropped file the player changed stays, at any size.
    {"DroppedFileChangedSameSize",
     With(kR100, "manual.txt", {0xD9, 9}),
     kIdentifyUpdate,
     kCopied,
     {"old/intro.dat"},
     {"config.ini", "manual.txt", "save/system.dat", "slot1.sav"},
     {},
     {"1.00"}},
    {"DroppedFileChangedOtherSize",
     With(kR100, "manual.txt", {0xD9, 90}),
     kIdentifyUpdate,
     kCopied,
     {"old/intro.dat"},
     {"config.ini", "manual.txt", "save/system.dat", "slot1.sav"},
     {},
     {"1.00"}},
    {"DroppedFileUnreadable",
     With(kR100, "old/intro.dat", {0, 0, true}),
     kIdentifyUpdate,
     kCopied,
     {"manual.txt"},
     {"config.ini", "old/intro.dat", "save/system.dat", "slot1.sav"},
     {},
     {"1.00"}},
    {"DroppedFilesMissing",
     Without(Without(kR100, "manual.txt"), "old/intro.dat"),
     kIdentifyUpdate,
     kCopied,
     {},
     kKeptWithConfig,
     {},
     {"1.00"}},
    // Another release's bytes are a release's: removed, and 1.00 is not
    // whole.
    {"DroppedFileOfTheOtherVersion",
     With(kR100, "old/intro.dat", {0x11, 3}),
     kIdentifyUpdate,
     kCopied,
     {"manual.txt", "old/intro.dat"},
     kKeptWithConfig,
     {},
     {}},
    // A dropped file with a release's bytes shows the game, as a carried
    // file of an old version does.
    {"OnlyADroppedFile",
     {{"old/intro.dat", {0x10, 3}}},
     kIdentifyUpdate,
     {"config.ini", "game.exe", "data/a.dat", "new.dat"},
     {"old/intro.dat"},
     kKeptAlways,
     {},
     {"1.00"}},
    // Rewritable files say nothing of the game: a folder of saves and a
    // default config.ini is no game folder.
    {"OnlyRewritableFiles",
     {{"config.ini", {0xC0, 4}}, {"save/system.dat", {0x5A, 2}}, {"slot1.sav", {0x5B, 3}}},
     kIdentifyRefuse,
     kCopied,
     {},
     kKeptWithConfig,
     {},
     {}},
    {"Applied",
     With(kR102, "config.ini", {0xC9, 40}),
     kIdentifyApplied,
     {},
     {},
     kKeptWithConfig,
     {},
     {"1.00", "1.01"}},
    {"AppliedWithTheReleasesConfig",
     kR102,
     kIdentifyApplied,
     {},
     {},
     kKeptWithConfig,
     {},
     {"1.00", "1.01"}},
    // The files are new, but a dropped one is left: the update removes it.
    {"NewButADroppedFileLeft",
     With(kR102, "manual.txt", {0xD0, 9}),
     kIdentifyUpdate,
     {},
     {"manual.txt"},
     kKeptWithConfig,
     {},
     {"1.00", "1.01"}},
    // A file the release still has, as an old version spells it in
    // another case, is judged by size as before, never dropped.
    {"OtherCaseOfAReleaseFile",
     With(kR101, "README.TXT", {0x55, 11}),
     kIdentifyRefuse,
     kCopied,
     {"manual.txt", "old/intro.dat"},
     kKeptWithConfig,
     {"README.TXT"},
     {}},
    // An unknown carried file still refuses the folder.
    {"UnknownCarriedFile",
     With(kR100, "game.exe", {0xE9, 99}),
     kIdentifyRefuse,
     kCopied,
     {"manual.txt", "old/intro.dat"},
     kKeptWithConfig,
     {"game.exe"},
     {}},
};

class IdentifyReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(IdentifyReleaseTest, RemovesOnlyTheReleasesOwnAndKeepsThePlayers) {
  const ReleaseCase& c = GetParam();
  Judge judge(kReleaseRecord, kReleaseCarried, sizeof kReleaseCarried / sizeof kReleaseCarried[0]);
  Verdict verdict = judge.Run(c.game);
  EXPECT_EQ(verdict.outcome, c.outcome);
  EXPECT_EQ(verdict.copied, c.copied);
  EXPECT_EQ(verdict.removed, c.removed);
  EXPECT_EQ(verdict.kept, c.kept);
  EXPECT_EQ(verdict.unknown, c.unknown);
  EXPECT_EQ(verdict.matches, c.matches);
  EXPECT_EQ(judge.uncarried_paths, (Names{"README.TXT", "data/b.dat", "manual.txt", "old/intro.dat",
                                          "readme.txt", "save/system.dat", "slot1.sav"}));
  EXPECT_EQ(judge.dropped_paths, (Names{"manual.txt", "old/intro.dat", "slot1.sav"}));
  EXPECT_EQ(judge.kept_paths, (Names{"save/system.dat", "slot1.sav"}));
}

INSTANTIATE_TEST_SUITE_P(Folders, IdentifyReleaseTest, ::testing::ValuesIn(kReleaseFolders),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                           return info.param.name;
                         });

// Keep patterns without a release section: nothing is dropped, kept files
// are still the player's.
TEST(Identify, KeepsWithoutReleaseDropNothing) {
  std::string record = kRecord + "keep readme.txt\n";
  Judge judge(record);
  Verdict verdict = judge.Run(With(k100, "readme.txt", {0x56, 99}));
  EXPECT_EQ(verdict.outcome, kIdentifyUpdate);
  EXPECT_EQ(verdict.kept, (Names{"readme.txt"}));
  EXPECT_TRUE(verdict.removed.empty());
  EXPECT_TRUE(judge.dropped_paths.empty());
}

// A version is known by the files it lists that the game does not
// rewrite: half of those at their sizes show the game, however many saves
// it also ships.
TEST(Identify, RewritableFilesAreNoPartOfAVersionsFiles) {
  const std::string record = "version 1.00\n" + Line(0xA0, 5, "a.dat") + Line(0xB0, 6, "b.dat") +
                             Line(0x10, 7, "save/1.sav") + Line(0x20, 8, "save/2.sav") +
                             "release\n" + Line(0xA0, 5, "a.dat") + Line(0xB0, 6, "b.dat") +
                             Line(0x72, 1, "new.dat") + Line(0x10, 7, "save/1.sav") +
                             Line(0x20, 8, "save/2.sav") + "keep save/\n";
  const Carried carried[] = {{"new.dat", 0x72}};
  Judge judge(record, carried, 1);
  Verdict verdict = judge.Run({{"a.dat", {0xA0, 5}}});
  EXPECT_EQ(verdict.outcome, kIdentifyUpdate);
  EXPECT_EQ(verdict.matches, (Names{"1.00"}));
  EXPECT_EQ(verdict.kept, (Names{"save/1.sav", "save/2.sav"}));
  // Saves alone are no game.
  EXPECT_EQ(judge.Run({{"save/1.sav", {0x10, 7}}, {"save/2.sav", {0x20, 8}}}).outcome,
            kIdentifyRefuse);
}

// The judge never removes a file the release still has, nor a kept one,
// whatever a caller asks of it.
TEST(Identify, DroppedJudgementOnlyForDroppedFiles) {
  Judge judge(kReleaseRecord, kReleaseCarried, sizeof kReleaseCarried / sizeof kReleaseCarried[0]);
  KnownVersions known = judge.Known(true);
  Identification id;
  StartIdentification(&id, &known, judge.carried.data());
  size_t cursor = 0;
  UncarriedFile file;
  while (NextUncarriedFile(&id, &cursor, &file)) {
    std::string path(file.path, file.length);
    VersionFile line;
    ReadVersionFile(judge.record.data(), known.lines[file.first], &line);
    FileJudgement judged = JudgeDroppedFile(&id, &file, kFoundFile, line.digest);
    EXPECT_EQ(judged, file.dropped && !file.kept ? kFileDropped : kFileKept) << path;
    EXPECT_EQ(JudgeDroppedFile(&id, &file, kFoundNothing, nullptr), kFileMissing) << path;
  }
  EXPECT_EQ(id.dropped_count, 2u);
}

}  // namespace
