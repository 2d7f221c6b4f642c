// Patterns of the game's rewritable files: which are patterns at all, and
// which paths of the record each matches.
#include <gtest/gtest.h>

#include <string>

#include "verify/hash_list.h"
#include "versions/keep_pattern.h"

namespace {

// A pattern given as a string, so it can hold an embedded NUL, and whether it should be accepted.
struct AcceptCase {
  std::string pattern;
  bool acceptable;
};

TEST(KeepPattern, AcceptsPathsAndFolders) {
  // The length cases show that a trailing '/' counts toward kMaxListedPath. Empty names, "." and
  // "..", backslashes, a drive colon, control bytes and text that is not UTF-8 are all refused.
  const AcceptCase cases[] = {
      {"config.ini", true},
      {"save/", true},
      {"*.sav", true},
      {"save/*.sav", true},
      {"*", true},
      {"*/", true},
      {"a*b*c/d*", true},
      {"データ/セーブ/", true},
      {" space", true},
      {std::string(kMaxListedPath, 'p'), true},
      {std::string(kMaxListedPath - 1, 'p') + "/", true},
      {std::string(kMaxListedPath + 1, 'p'), false},
      {std::string(kMaxListedPath, 'p') + "/", false},
      {"", false},
      {"/", false},
      {"//", false},
      {"/save", false},
      {"save//", false},
      {"a//b", false},
      {".", false},
      {"./a", false},
      {"..", false},
      {"../", false},
      {"a/../b", false},
      {"a/./b", false},
      {"save\\", false},
      {"save\\a", false},
      {"C:a", false},
      {"a\tb", false},
      {"a\r", false},
      {"a\x7f", false},
      {std::string("a\0b", 3), false},
      {"\xc2\x85", false},  // a C1 control
      {"\x83\x6f", false},  // code page 932, not UTF-8
      {"\xc0\xaf", false},  // an overlong '/'
  };
  for (const AcceptCase& c : cases) {
    // The size is passed along with the bytes, so the NUL case is checked at its full three bytes.
    EXPECT_EQ(KeepPatternAcceptable(c.pattern.data(), c.pattern.size()), c.acceptable) << c.pattern;
  }
}

struct MatchCase {
  const char* pattern;
  const char* path;
  bool matches;
};

// Matching is byte-exact and case-sensitive. A trailing '/' takes in everything below that folder,
// and only from the top of the path. A '*' matches any run of bytes inside one name, which makes
// cases like "a*b*c" against "abcbc" need more than the first fit.
const MatchCase kMatches[] = {
    // One file at the top.
    {"config.ini", "config.ini", true},
    {"config.ini", "Config.ini", false},  // the record's spelling, byte for byte
    {"config.ini", "save/config.ini", false},
    {"config.ini", "config.ini2", false},
    {"config.ini", "config.in", false},
    {"config.ini", "config.ini/a", false},
    // A folder: everything below it, at any depth.
    {"save/", "save/1.sav", true},
    {"save/", "save/slot/1.sav", true},
    {"save/", "save", false},
    {"save/", "saves/1.sav", false},
    {"save/", "sav/1.sav", false},
    {"save/", "data/save/1.sav", false},
    {"data/save/", "data/save/1.sav", true},
    {"data/save/", "data/save", false},
    // '*' within one name, never across a '/'.
    {"*.sav", "1.sav", true},
    {"*.sav", ".sav", true},
    {"*.sav", "a.b.sav", true},
    {"*.sav", "save/1.sav", false},
    {"*.sav", "1.sav.bak", false},
    {"*.sav", "1.SAV", false},
    {"save/*.sav", "save/1.sav", true},
    {"save/*.sav", "save/slot/1.sav", false},
    {"save/*.sav", "1.sav", false},
    {"*", "game.exe", true},
    {"*", "data/a.dat", false},
    {"*/", "data/a.dat", true},
    {"*/", "game.exe", false},
    {"*/*", "data/a.dat", true},
    {"*/*", "data/sub/a.dat", false},
    {"s*/", "save/1.sav", true},
    {"s*/", "data/1.sav", false},
    {"a*b*c", "abc", true},
    {"a*b*c", "aXbYc", true},
    {"a*b*c", "aXcYb", false},
    {"a*b*c", "abcbc", true},
    {"a*b*c", "abcb", false},
    {"**", "x", true},
    {"a*", "a", true},
    {"*a", "ba", true},
    {"*a", "ab", false},
    {"*aab", "aaaab", true},
    {"*ab*ab", "abxabab", true},
    {"セーブ/*.dat", "セーブ/表.dat", true},
    {"*表.dat", "データ表.dat", true},
    {"*表.dat", "データ/表.dat", false},
};

// A table-driven test; each MatchCase becomes one test instance.
class KeepPatternMatch : public ::testing::TestWithParam<MatchCase> {};

// Gives each failing instance a readable label in the form "pattern ~ path".
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.pattern << " ~ " << c.path;
}

TEST_P(KeepPatternMatch, MatchesNameByName) {
  const MatchCase& c = GetParam();
  // Each pattern must first be acceptable, so no match result is ever checked for a pattern the
  // checker would refuse.
  ASSERT_TRUE(KeepPatternAcceptable(c.pattern, strlen(c.pattern)));
  EXPECT_EQ(MatchesKeepPattern(c.pattern, strlen(c.pattern), c.path, strlen(c.path)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, KeepPatternMatch, ::testing::ValuesIn(kMatches));

// The worst case for the matcher: many stars against a long name that
// almost matches stays quick and right.
TEST(KeepPattern, ManyStarsAgainstALongName) {
  std::string pattern;
  // The loop gives a pattern of 201 bytes: "*a" a hundred times, then "b".
  for (int i = 0; i < 100; ++i) pattern += "*a";
  pattern += "b";
  // 250 'a' bytes and no 'b', so every way of placing the stars fails.
  std::string name(250, 'a');
  EXPECT_FALSE(MatchesKeepPattern(pattern.data(), pattern.size(), name.data(), name.size()));
  // With the last byte set to 'b', the same pattern must now match.
  name.back() = 'b';
  EXPECT_TRUE(MatchesKeepPattern(pattern.data(), pattern.size(), name.data(), name.size()));
}

}  // namespace
