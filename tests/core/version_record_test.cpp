// Records of the game versions a medium was packed from: what the reader
// accepts, and how it finds a path's lines.
#include <gtest/gtest.h>

#include <ctype.h>

#include <algorithm>
#include <string>
#include <vector>

#include "versions/version_record.h"

namespace {

// A digest of 64 lowercase hex digits; the reader refuses upper case, a non-hex digit and a
// shorter string, so bad digests are made by altering this one.
const std::string kHex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
// A second valid digest, for a line that must differ from another in its digest as well as its
// size.
const std::string kOtherHex = "60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752";

// Builds one well-formed file line: digest, one space, size, one space, path, line feed; cases
// break the format through odd sizes, paths or digests.
std::string File(const std::string& size, const std::string& path, const std::string& hex = kHex) {
  return hex + " " + size + " " + path + "\n";
}

struct RecordCase {
  const char* name;
  std::string record;
  // The 1-based number of the first line the reader refuses; an empty record reports 1, and a last
  // line without its line feed is itself the bad line.
  size_t malformed;  // first malformed line, 0 when accepted
};

// A record of version lines only, labelled v0, v1 and so on, all distinct, so only their count can
// make it bad.
std::string ManyVersions(size_t count) {
  std::string record;
  for (size_t i = 0; i < count; ++i) record += "version v" + std::to_string(i) + "\n";
  return record;
}

std::string ManyKeeps(size_t count) {
  std::string record = "version 1\n";
  for (size_t i = 0; i < count; ++i) record += "keep k" + std::to_string(i) + "\n";
  return record;
}

const std::string kOneVersion = "version 1.00\n" + File("1", "a") + File("2", "b");

// Sections run in a fixed order: versions with their files, then at most one bare release line
// with its files, then keep lines; a line out of that order is the bad one. Within a section paths
// must rise strictly as unsigned bytes, so B may come before a, and a repeated path is refused at
// its second line.
const RecordCase kRecords[] = {
    {"OneVersion", "version 1.00\n" + File("10", "game.exe"), 0},
    {"VersionWithoutFiles", "version 1.00\n", 0},
    {"TwoVersions",
     "version 1.00\n" + File("10", "data/a.dat") + File("3", "game.exe") + "version 1.01\n" +
         File("11", "data/a.dat") + File("3", "game.exe"),
     0},
    {"JapaneseLabelAndPath", "version 初版\n" + File("0", "データ/表.dat"), 0},
    {"LabelWithSpaces", "version  1.00 final \n", 0},
    {"SizeAtItsLimit", "version a\n" + File("18446744073709551615", "a"), 0},
    {"Empty", "", 1},
    {"NoFinalLineFeed", "version 1.00\n" + kHex + " 10 game.exe", 2},
    {"LabelWithoutLineFeed", "version 1.00", 1},
    {"CrLf", "version 1.00\r\n", 1},
    {"CrAtEndOfPath", "version 1.00\n" + kHex + " 10 game.exe\r\n", 2},
    {"EmptyLabel", "version \n", 1},
    {"NoSpaceAfterWord", "version\n", 1},
    {"LabelAtItsLimit", "version " + std::string(kMaxVersionLabel, 'x') + "\n", 0},
    {"LabelTooLong", "version " + std::string(kMaxVersionLabel + 1, 'x') + "\n", 1},
    {"LabelTwice", "version 1.00\nversion 1.01\nversion 1.00\n", 3},
    {"LabelWithTab", "version 1.00\t\n", 1},
    {"LabelWithEscape", "version \x1b[2J\n", 1},
    {"LabelNotUtf8", "version \x83\x6f\n", 1},
    {"LabelOverlongUtf8", "version \xc0\xaf\n", 1},
    {"LabelUtf8Surrogate", "version \xed\xa0\x80\n", 1},
    {"LabelCutUtf8", "version \xe3\x83\n", 1},
    {"VersionsAtTheirLimit", ManyVersions(kMaxVersions), 0},
    {"TooManyVersions", ManyVersions(kMaxVersions + 1), kMaxVersions + 1},
    {"FileBeforeVersion", File("10", "game.exe") + "version 1.00\n", 1},
    {"BlankLine", "version 1.00\n\n", 2},
    {"Unsorted", "version 1.00\n" + File("1", "b") + File("1", "a"), 3},
    {"Doubled", "version 1.00\n" + File("1", "a") + File("2", "a", kOtherHex), 3},
    {"SortedByBytesNotCase", "version 1.00\n" + File("1", "B") + File("1", "a"), 0},
    {"SortedAsUnsignedBytes", "version 1.00\n" + File("1", "z") + File("1", "\xc3\xa9"), 0},
    {"SamePathInTwoVersions",
     "version 1.00\n" + File("1", "b") + "version 1.01\n" + File("1", "a") + File("1", "b"), 0},
    {"UpperCaseHex",
     "version 1\n9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08 1 a\n", 2},
    {"NotHex", "version 1\n" + File("1", "a", "g" + kHex.substr(1)), 2},
    {"ShortHash", "version 1\n" + File("1", "a", kHex.substr(1)), 2},
    {"TwoSpacesAfterHash", "version 1\n" + kHex + "  1 a\n", 2},
    {"LeadingSpaceIsPartOfThePath", "version 1\n" + kHex + " 1  a\n", 0},
    {"NoSize", "version 1\n" + kHex + " a\n", 2},
    {"SizeLeadingZero", "version 1\n" + File("010", "a"), 2},
    {"SizeZero", "version 1\n" + File("0", "a"), 0},
    {"SizeSign", "version 1\n" + File("+1", "a"), 2},
    {"SizeOverflow", "version 1\n" + File("18446744073709551616", "a"), 2},
    {"SizeFarOverflow", "version 1\n" + File("99999999999999999999999", "a"), 2},
    {"NoPath", "version 1\n" + kHex + " 1 \n", 2},
    {"AbsolutePath", "version 1\n" + File("1", "/a"), 2},
    {"TrailingSlash", "version 1\n" + File("1", "a/"), 2},
    {"EmptyName", "version 1\n" + File("1", "a//b"), 2},
    {"DotName", "version 1\n" + File("1", "./a"), 2},
    {"DotDotName", "version 1\n" + File("1", "a/../../b"), 2},
    {"Backslash", "version 1\n" + File("1", "a\\b"), 2},
    {"DriveLetter", "version 1\n" + File("1", "C:/a"), 2},
    {"ControlInPath", "version 1\n" + File("1", "a\x01"), 2},
    {"DeleteInPath", "version 1\n" + File("1", "a\x7f"), 2},
    {"NulInPath", "version 1\n" + kHex + std::string(" 1 a\0b\n", 7), 2},
    {"PathNotUtf8", "version 1\n" + File("1", "\x95\x5c.dat"), 2},
    {"PathAtItsLimit", "version 1\n" + File("1", std::string(kMaxListedPath, 'p')), 0},
    {"PathOverItsLimit", "version 1\n" + File("1", std::string(kMaxListedPath + 1, 'p')), 2},
    {"BadLineAfterGoodOnes", "version 1\n" + File("1", "a") + File("1", "b") + "junk\n", 4},
    // The release and the keep patterns, after the versions.
    {"Release", kOneVersion + "release\n" + File("1", "a") + File("3", "c"), 0},
    {"ReleaseWithoutFiles", kOneVersion + "release\n", 0},
    {"ReleaseAndKeeps",
     kOneVersion + "release\n" + File("1", "a") + "keep config.ini\nkeep save/\nkeep *.sav\n", 0},
    {"KeepsWithoutRelease", kOneVersion + "keep save/\n", 0},
    {"ReleaseAfterSeveralVersions",
     "version 1\n" + File("1", "a") + "version 2\n" + File("1", "b") + "release\n" + File("1", "c"),
     0},
    {"ReleaseSortedByBytesNotCase", kOneVersion + "release\n" + File("1", "B") + File("1", "a"), 0},
    {"ReleaseOnly", "release\n" + File("1", "a"), 1},
    {"ReleaseBeforeVersion", "release\nversion 1\n", 1},
    {"ReleaseTwice", kOneVersion + "release\n" + File("1", "a") + "release\n", 6},
    {"VersionAfterRelease", kOneVersion + "release\n" + "version 2\n", 5},
    {"ReleaseWithLabel", kOneVersion + "release 1.02\n", 4},
    {"ReleaseWithSpace", kOneVersion + "release \n", 4},
    {"ReleaseInUpperCase", kOneVersion + "RELEASE\n", 4},
    {"ReleaseWithCrLf", kOneVersion + "release\r\n", 4},
    {"ReleaseUnsorted", kOneVersion + "release\n" + File("1", "b") + File("1", "a"), 6},
    {"ReleaseDoubled", kOneVersion + "release\n" + File("1", "a") + File("2", "a", kOtherHex), 6},
    {"ReleaseBadFileLine", kOneVersion + "release\n" + File("01", "a"), 5},
    {"ReleaseBadPath", kOneVersion + "release\n" + File("1", "../a"), 5},
    {"KeepBeforeVersion", "keep a\nversion 1\n", 1},
    {"FileAfterKeep", kOneVersion + "keep a\n" + File("1", "c"), 5},
    {"FileAfterKeepInRelease", kOneVersion + "release\nkeep a\n" + File("1", "c"), 6},
    {"ReleaseAfterKeep", kOneVersion + "keep a\nrelease\n", 5},
    {"VersionAfterKeep", kOneVersion + "keep a\nversion 2\n", 5},
    {"KeepTwice", kOneVersion + "keep save/\nkeep a\nkeep save/\n", 6},
    {"KeepSameInOtherCase", kOneVersion + "keep save/\nkeep Save/\n", 0},
    {"KeepWithoutPattern", kOneVersion + "keep \n", 4},
    {"KeepWithoutSpace", kOneVersion + "keep\n", 4},
    {"KeepAbsolute", kOneVersion + "keep /a\n", 4},
    {"KeepOnlyASlash", kOneVersion + "keep /\n", 4},
    {"KeepEmptyName", kOneVersion + "keep a//b\n", 4},
    {"KeepTwoSlashesAtTheEnd", kOneVersion + "keep save//\n", 4},
    {"KeepDotDot", kOneVersion + "keep ../save/\n", 4},
    {"KeepDot", kOneVersion + "keep ./a\n", 4},
    {"KeepBackslash", kOneVersion + "keep save\\a\n", 4},
    {"KeepColon", kOneVersion + "keep C:a\n", 4},
    {"KeepControl", kOneVersion + "keep a\tb\n", 4},
    {"KeepNotUtf8", kOneVersion + "keep \x83\x6f\n", 4},
    {"KeepCarriageReturn", kOneVersion + "keep a\r\n", 4},
    {"KeepAtItsLimit", kOneVersion + "keep " + std::string(kMaxListedPath, 'k') + "\n", 0},
    {"KeepOverItsLimit", kOneVersion + "keep " + std::string(kMaxListedPath + 1, 'k') + "\n", 4},
    {"KeepFolderAtItsLimit", kOneVersion + "keep " + std::string(kMaxListedPath - 1, 'k') + "/\n",
     0},
    {"KeepFolderOverItsLimit", kOneVersion + "keep " + std::string(kMaxListedPath, 'k') + "/\n", 4},
    {"KeepsAtTheirLimit", ManyKeeps(kMaxKeepPatterns), 0},
    {"TooManyKeeps", ManyKeeps(kMaxKeepPatterns + 1), kMaxKeepPatterns + 2},
    {"KeepWithoutFinalLineFeed", kOneVersion + "keep a", 4},
};

// Each table entry becomes a test of its own, named after the case.
class VersionRecordTest : public ::testing::TestWithParam<RecordCase> {};

// Found by gtest through the argument's namespace, so failure messages print the case name instead
// of the struct's bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(VersionRecordTest, AcceptsOrNamesTheFirstBadLine) {
  const RecordCase& c = GetParam();
  // Passes data and size, not a C string: the NulInPath case holds a zero byte inside a line that
  // must reach the reader.
  EXPECT_EQ(FirstMalformedVersionLine(c.record.data(), c.record.size()), c.malformed);
}

// The generator uses each case's name as the test's suffix, so names in the table must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(Records, VersionRecordTest, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           return info.param.name;
                         });

// Reads a record as the updater would: it must validate first, then its versions and file index
// fill vectors sized to their caps and shrunk to the counts returned.
struct Indexed {
  std::string record;
  std::vector<VersionHeading> versions;
  std::vector<size_t> lines;

  // Keeps its own copy of the text, since Label and Find read labels and paths back out of record
  // through the stored entries.
  explicit Indexed(const std::string& text) : record(text), versions(kMaxVersions) {
    EXPECT_EQ(FirstMalformedVersionLine(record.data(), record.size()), 0u);
    versions.resize(ListVersions(record.data(), record.size(), versions.data(), versions.size()));
    // A file line takes at least kMinVersionFileLine bytes, so size / 69 + 1 entries cover every
    // file line the record could hold; a 138-byte record gets room for 3.
    lines.resize(record.size() / kMinVersionFileLine + 1);
    // The count returned becomes the index size, so lines holds only filled entries.
    lines.resize(IndexVersionFiles(record.data(), record.size(), lines.data(), lines.size()));
  }

  // Reads version v's label straight out of the record through its heading's offset and length.
  std::string Label(size_t v) const {
    return record.substr(versions[v].label_offset, versions[v].label_length);
  }

  // "label:size" of each line of path, in index order.
  std::vector<std::string> Find(const std::string& path) const {
    // FindVersionPath sets a half-open range of index entries, and the loop reads from first up to
    // but not including end, so equal bounds give an empty result.
    size_t first, end;
    FindVersionPath(record.data(), lines.data(), lines.size(), path.data(), path.size(), &first,
                    &end);
    std::vector<std::string> found;
    for (size_t i = first; i < end; ++i) {
      VersionFile file;
      ReadVersionFile(record.data(), lines[i], &file);
      // Every entry in the range must hold exactly the path asked for, byte for byte.
      EXPECT_EQ(record.substr(file.path_offset, file.path_length), path);
      // VersionOfLine maps the entry to the index of the version it falls under, giving results
      // such as 1.01:6.
      size_t v = VersionOfLine(versions.data(), versions.size(), lines[i]);
      found.push_back(Label(v) + ":" + std::to_string(file.size));
    }
    return found;
  }
};

// Four versions and 7 file lines: 1.02 lists no files, and 1.03 drops game.exe and gives
// data/a.dat another digest.
const std::string kThreeVersions =
    "version 1.00\n" + File("5", "data/a.dat") + File("100", "game.exe") + "version 1.01\n" +
    File("6", "data/a.dat") + File("7", "data/b.dat") + File("101", "game.exe") + "version 1.02\n" +
    "version 1.03\n" + File("8", "data/a.dat", kOtherHex) + File("7", "data/b.dat");

TEST(VersionRecord, ListsVersionsInOrder) {
  Indexed r(kThreeVersions);
  ASSERT_EQ(r.versions.size(), 4u);
  EXPECT_EQ(r.Label(0), "1.00");
  EXPECT_EQ(r.Label(1), "1.01");
  EXPECT_EQ(r.Label(2), "1.02");
  EXPECT_EQ(r.Label(3), "1.03");
  // 7 = 2 + 3 + 0 + 2 file lines; version lines are no entries.
  EXPECT_EQ(r.lines.size(), 7u);
}

TEST(VersionRecord, FindsEveryVersionOfAPathInVersionOrder) {
  Indexed r(kThreeVersions);
  using V = std::vector<std::string>;
  // data/a.dat is in 1.00, 1.01 and 1.03 and comes back in that order, with no entry for 1.02.
  EXPECT_EQ(r.Find("data/a.dat"), (V{"1.00:5", "1.01:6", "1.03:8"}));
  EXPECT_EQ(r.Find("data/b.dat"), (V{"1.01:7", "1.03:7"}));
  EXPECT_EQ(r.Find("game.exe"), (V{"1.00:100", "1.01:101"}));
  // Matching is exact and case-sensitive: a shorter name, a longer one, another case, a name
  // before every path and one after them all give nothing.
  EXPECT_EQ(r.Find("data/a.da"), V{});
  EXPECT_EQ(r.Find("data/a.dat2"), V{});
  EXPECT_EQ(r.Find("DATA/a.dat"), V{});
  EXPECT_EQ(r.Find("a"), V{});
  EXPECT_EQ(r.Find("zzz"), V{});
}

TEST(VersionRecord, ReadsDigestAndLargeSizes) {
  // The largest size, 2^64 - 1, must read back whole, and the digest must print back as the same
  // lowercase hex.
  Indexed r("version x\n" + File("18446744073709551615", "big", kOtherHex));
  ASSERT_EQ(r.lines.size(), 1u);
  VersionFile file;
  ReadVersionFile(r.record.data(), r.lines[0], &file);
  EXPECT_EQ(file.size, UINT64_MAX);
  // 64 hex digits and a terminator.
  char hex[65];
  FormatDigest(file.digest, hex);
  EXPECT_EQ(hex, kOtherHex);
}

// Many versions of many paths, the index built through the heap sort: every
// path still finds one line per version that has it, in version order.
TEST(VersionRecord, IndexHoldsManyVersionsInOrder) {
  std::string record;
  const size_t kVersionCount = 40;
  const size_t kPaths = 50;
  for (size_t v = 0; v < kVersionCount; ++v) {
    record += "version v" + std::to_string(v) + "\n";
    for (size_t p = 0; p < kPaths; ++p) {
      // Path p is left out of version v when p + v is a multiple of 3, so f000 is in v1, v2, v4,
      // v5 and on; each file's size is its version number.
      if ((p + v) % 3 == 0) continue;
      char name[16];
      // Zero-padded names keep f000 to f049 in byte order, which each version's lines must follow
      // to validate.
      snprintf(name, sizeof name, "f%03zu", p);
      record += File(std::to_string(v), name);
    }
  }
  Indexed r(record);
  for (size_t p = 0; p < kPaths; ++p) {
    char name[16];
    snprintf(name, sizeof name, "f%03zu", p);
    std::vector<std::string> expected;
    for (size_t v = 0; v < kVersionCount; ++v) {
      // Expected entries read like v4:4, one per version that has the path, in version order.
      if ((p + v) % 3 != 0) expected.push_back("v" + std::to_string(v) + ":" + std::to_string(v));
    }
    EXPECT_EQ(r.Find(name), expected) << name;
  }
}

// With room for 2 entries among 3 file lines, the full count 3 is still returned, so a caller can
// tell the storage was short by comparing it with the room given.
TEST(VersionRecord, IndexReportsWhenStorageIsShort) {
  std::string record = "version 1\n" + File("1", "a") + File("1", "b") + File("1", "c");
  size_t lines[2];
  EXPECT_EQ(IndexVersionFiles(record.data(), record.size(), lines, 2), 3u);
}

// Two old versions, then a release of five files in byte order (D before d, then g, Ω and ａ), then
// two keep patterns.
const std::string kWithRelease =
    "version 1.00\n" + File("5", "Data/Old.dat") + File("100", "game.exe") + File("9", "gone.txt") +
    "version 1.01\n" + File("6", "data/a.dat") + File("101", "game.exe") + "release\n" +
    File("7", "Data/sub/b.dat") + File("8", "data/a.dat") + File("102", "game.exe") +
    File("1", "Ωmega/x") + File("2", "ａｂ/y") + "keep save/\nkeep *.ini\n";

// Reads only the release section: ListReleaseFiles fills lines with the release's file entries,
// and Has and HasFolder look paths up in them in any case.
struct Release {
  std::string record;
  std::vector<size_t> lines;

  explicit Release(const std::string& text) : record(text) {
    EXPECT_EQ(FirstMalformedVersionLine(record.data(), record.size()), 0u);
    lines.resize(record.size() / kMinVersionFileLine + 1);
    lines.resize(ListReleaseFiles(record.data(), record.size(), lines.data(), lines.size()));
  }
  bool Has(const std::string& path) const {
    return FindReleasePath(record.data(), lines.data(), lines.size(), path.data(), path.size());
  }
  bool HasFolder(const std::string& folder) const {
    return ReleaseHasFolder(record.data(), lines.data(), lines.size(), folder.data(),
                            folder.size());
  }
};

// The old versions' lines alone are indexed: the release's and the keep
// lines are no version's files.
TEST(VersionRecord, ReleaseLinesAreNoVersionsFiles) {
  Indexed r(kWithRelease);
  ASSERT_EQ(r.versions.size(), 2u);
  EXPECT_EQ(r.Label(1), "1.01");
  // 5 = the 3 files of 1.00 and the 2 of 1.01; Data/sub/b.dat, listed only in the release, has no
  // entry.
  EXPECT_EQ(r.lines.size(), 5u);
  using V = std::vector<std::string>;
  EXPECT_EQ(r.Find("game.exe"), (V{"1.00:100", "1.01:101"}));
  EXPECT_EQ(r.Find("data/a.dat"), (V{"1.01:6"}));
  EXPECT_EQ(r.Find("Data/sub/b.dat"), V{});
}

TEST(VersionRecord, FindsReleasePathsInAnyCase) {
  Release r(kWithRelease);
  EXPECT_TRUE(HasReleaseSection(r.record.data(), r.record.size()));
  ASSERT_EQ(r.lines.size(), 5u);
  // Case folding reaches past ASCII: ωMEGA matches Ωmega and ＡＢ matches ａｂ. Paths only in old
  // versions, a shorter or longer name, and the empty path are not found.
  const std::pair<const char*, bool> cases[] = {
      {"game.exe", true},   {"GAME.EXE", true},       {"data/a.dat", true},
      {"DATA/A.DAT", true}, {"data/sub/b.dat", true}, {"ωMEGA/X", true},
      {"ＡＢ/Y", true},     {"Data/Old.dat", false},  {"gone.txt", false},
      {"game.ex", false},   {"game.exe2", false},     {"data", false},
      {"", false},          {"zzz", false},
  };
  for (const auto& [path, found] : cases) EXPECT_EQ(r.Has(path), found) << path;
}

TEST(VersionRecord, KnowsTheReleasesFolders) {
  Release r(kWithRelease);
  // A folder is a leading part of a release path that ends just before a slash, matched in any
  // case; a partial name, a file path, the empty name and the keep pattern save are no folders.
  const std::pair<const char*, bool> cases[] = {
      {"data", true},        {"DATA", true},
      {"Data/sub", true},    {"data/SUB", true},
      {"ωmega", true},       {"ａｂ", true},
      {"dat", false},        {"data/a.dat", false},
      {"data/sub/b", false}, {"game.exe", false},
      {"gone", false},       {"save", false},
      {"", false},           {"Data/sub/b.dat", false},
  };
  for (const auto& [folder, found] : cases) EXPECT_EQ(r.HasFolder(folder), found) << folder;
}

TEST(VersionRecord, WithoutReleaseSectionNothingIsListed) {
  Release r(kThreeVersions);
  EXPECT_FALSE(HasReleaseSection(r.record.data(), r.record.size()));
  // A record without a release line gives no entries, and every lookup in it fails.
  EXPECT_TRUE(r.lines.empty());
  EXPECT_FALSE(r.Has("game.exe"));
  EXPECT_FALSE(r.HasFolder("data"));
  // An empty release is a release that has nothing: it is there.
  Release empty("version 1\n" + File("1", "a") + "release\nkeep a\n");
  EXPECT_TRUE(HasReleaseSection(empty.record.data(), empty.record.size()));
  // Its keep line follows the release, but keep lines are no release files, so the list stays
  // empty.
  EXPECT_TRUE(empty.lines.empty());
}

// Many release files, sorted by the heap sort in the folded order: each is
// found, in its spelling and in the other case.
TEST(VersionRecord, FindsEveryFileOfALargeRelease) {
  // The release follows a version that lists no files, which the reader accepts.
  std::string record = "version 1\nrelease\n";
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    char name[32];
    // Prefixes cycle A, b, C so the cases interleave: i = 1 gives b001/f1 and i = 3 gives A003/f3.
    snprintf(name, sizeof name, "%s%03d/f%d", i % 3 == 0 ? "A" : i % 3 == 1 ? "b" : "C", i, i);
    paths.push_back(name);
  }
  std::vector<std::string> sorted = paths;
  // Byte order puts every A and C path before the b paths, which the reader accepts, while lookups
  // must still find them with case folded.
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& path : sorted) record += File("1", path);
  Release r(record);
  ASSERT_EQ(r.lines.size(), 300u);
  for (std::string path : paths) {
    EXPECT_TRUE(r.Has(path)) << path;
    // Swaps the case of ASCII letters, so b001/f1 becomes B001/F1; digits and slashes stay.
    for (char& c : path) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : tolower(c));
    EXPECT_TRUE(r.Has(path)) << path;
    EXPECT_TRUE(r.HasFolder(path.substr(0, path.find('/')))) << path;
    // A path one byte longer than a release file is not matched.
    EXPECT_FALSE(r.Has(path + "x")) << path;
  }
}

TEST(VersionRecord, ReleaseListReportsWhenStorageIsShort) {
  std::string record = "version 1\nrelease\n" + File("1", "a") + File("1", "b") + File("1", "c");
  size_t lines[2];
  // As with the version index, 3 is returned though only 2 entries fit.
  EXPECT_EQ(ListReleaseFiles(record.data(), record.size(), lines, 2), 3u);
}

TEST(VersionRecord, ListsKeepPatternsInOrder) {
  std::vector<KeepPattern> keep(kMaxKeepPatterns);
  // The patterns come back in record order, each as an offset and length into the record.
  keep.resize(ListKeepPatterns(kWithRelease.data(), kWithRelease.size(), keep.data(), keep.size()));
  ASSERT_EQ(keep.size(), 2u);
  EXPECT_EQ(kWithRelease.substr(keep[0].offset, keep[0].length), "save/");
  EXPECT_EQ(kWithRelease.substr(keep[1].offset, keep[1].length), "*.ini");
  const char* record = kWithRelease.data();
  for (const auto& [path, kept] :
       std::vector<std::pair<std::string, bool>>{{"save/1.sav", true},
                                                 {"config.ini", true},
                                                 {"data/config.ini", false},
                                                 {"save", false},
                                                 {"game.exe", false}}) {
    EXPECT_EQ(MatchesKeptPath(record, keep.data(), keep.size(), path.data(), path.size()), kept)
        << path;
  }
  std::string none = kThreeVersions;
  // A record without keep lines lists none.
  EXPECT_EQ(ListKeepPatterns(none.data(), none.size(), keep.data(), keep.size()), 0u);
  std::string many = ManyKeeps(kMaxKeepPatterns);
  std::vector<KeepPattern> all(kMaxKeepPatterns);
  // At the cap every pattern fits, and the count equals the room given.
  EXPECT_EQ(ListKeepPatterns(many.data(), many.size(), all.data(), all.size()), kMaxKeepPatterns);
}

TEST(VersionRecord, CapsHoldTheLongestRecord) {
  // 69 = 64 hex digits, two spaces, a one-digit size, a one-byte path and the line feed: the
  // shortest file line.
  EXPECT_EQ(kMinVersionFileLine, 69u);
  // The file line cap is the largest record size divided by the shortest line, so no record that
  // fits can hold more file lines.
  EXPECT_EQ(kMaxVersionFileLines, kMaxHashListSize / 69);
}

}  // namespace
