#include <gtest/gtest.h>
#include <string.h>

#include "text/case_fold.h"

namespace {

struct FoldRow {
  const char* what;
  unsigned short c;
  unsigned short folded;
};

// Upper case, one unit for one, as Windows' CompareStringOrdinal folds; the
// Windows tests hold the whole table against it.
TEST(CaseFold, LettersOfCodePage932) {
  const FoldRow cases[] = {
      {"a", 'a', 'A'},
      {"z", 'z', 'Z'},
      {"A", 'A', 'A'},
      {"@ before A", '@', '@'},
      {"[ after Z", '[', '['},
      {"{ after z", '{', '{'},
      {"ω", 0x03C9, 0x03A9},
      {"Ω", 0x03A9, 0x03A9},
      {"α", 0x03B1, 0x0391},
      {"σ", 0x03C3, 0x03A3},
      {"final ς", 0x03C2, 0x03A3},
      {"д", 0x0434, 0x0414},
      {"Д", 0x0414, 0x0414},
      {"ё", 0x0451, 0x0401},
      {"я", 0x044F, 0x042F},
      {"ⅰ", 0x2170, 0x2160},
      {"ⅹ", 0x2179, 0x2169},
      {"ａ", 0xFF41, 0xFF21},
      {"ｚ", 0xFF5A, 0xFF3A},
      {"Ａ", 0xFF21, 0xFF21},
      {"｀ before ａ", 0xFF40, 0xFF40},
      {"｛ after ｚ", 0xFF5B, 0xFF5B},
      {"ß, no one-unit upper case", 0x00DF, 0x00DF},
      {"あ", 0x3042, 0x3042},
      {"ｱ", 0xFF71, 0xFF71},
      {"Å sign, apart from å", 0x212B, 0x212B},
  };
  for (const FoldRow& c : cases) EXPECT_EQ(FoldCase(c.c), c.folded) << c.what;
}

struct CompareRow {
  const char* a;
  const char* b;
  int order;  // the sign of CompareFoldedUtf8(a, b)
};

// Names as Windows compares them without case, in an order that keeps the
// names of one folder together.
TEST(CaseFold, ComparesUtf8NamesFolded) {
  const CompareRow cases[] = {
      {"game.exe", "GAME.EXE", 0},
      {"Data/a.dat", "data/A.DAT", 0},
      {"Ωmega", "ωMEGA", 0},
      {"ａｂ", "ＡＢ", 0},
      {"ⅰ", "Ⅰ", 0},
      {"", "", 0},
      {"a", "b", -1},
      {"B", "a", 1},  // as 'B' and 'A'
      {"a", "ab", -1},
      {"ab", "A", 1},
      {"data/x", "data.x", 1},                  // '/' after '.'
      {"ß", "SS", 1},                           // one unit for one: no "SS"
      {"z", "é", -1},                           // by code point, past ASCII
      {"\xf0\x9f\x98\x80", "\xef\xbf\xbf", 1},  // past the 16-bit range
      {"\x83", "\xf4\x8f\xbf\xbf", 1},          // a stray byte after every character
  };
  for (const CompareRow& c : cases) {
    int order = CompareFoldedUtf8(c.a, strlen(c.a), c.b, strlen(c.b));
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " ~ " << c.b;
    int back = CompareFoldedUtf8(c.b, strlen(c.b), c.a, strlen(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.order) << c.b << " ~ " << c.a;
  }
}

TEST(CaseFold, PrefixFolded) {
  EXPECT_TRUE(StartsWithFolded("Data/a.dat", 10, "DATA/", 5));
  EXPECT_TRUE(StartsWithFolded("Ωmega/x", strlen("Ωmega/x"), "ωMEGA/", strlen("ωMEGA/")));
  EXPECT_TRUE(StartsWithFolded("a", 1, "", 0));
  EXPECT_FALSE(StartsWithFolded("data", 4, "data/", 5));
  EXPECT_FALSE(StartsWithFolded("datb/x", 6, "data/", 5));
}

}  // namespace
