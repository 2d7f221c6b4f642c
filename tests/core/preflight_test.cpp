/*
 * Checks the preflight arithmetic and the message texts built from it. A SpacePlan is cleared with
 * a cluster size, takes each staged file's size, and SpaceNeeded reports the total. FormatSize
 * turns byte counts into short readable sizes, rounding up or down as asked. The Format*Text
 * functions fill a caller's buffer with a message that lists at most ten names and then a count of
 * the rest, and report false when the text had to be cut to fit. Names and Lines build matching
 * inputs and expected lines, and expected texts pass through Sjis so they compare with the output
 * byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preflight/preflight_text.h"
#include "preflight/space_plan.h"
#include "text/sjis.h"
#include "test_support.h"

namespace {

// Binary units: a KB here is 1024 bytes, and FormatSize divides by the same powers, so 1024 bytes
// reads 1.0 KB and 2 * kTB reads 2.0 TB.
constexpr unsigned long long kKB = 1024;
constexpr unsigned long long kMB = kKB * 1024;
constexpr unsigned long long kGB = kMB * 1024;
constexpr unsigned long long kTB = kGB * 1024;

// One space case: the sizes of the files staged, the cluster size they round up to, and the total
// SpaceNeeded must report.
struct SpaceCase {
  const char* what;
  unsigned long long cluster;
  std::vector<unsigned long long> staged;  // the new files' sizes
  // Bytes after each file is rounded up to a whole cluster; a cluster of 0 leaves sizes as they
  // are, so 10 bytes stay 10.
  unsigned long long needed;
};

// Every new file is staged before the game's files move aside, so the peak
// is all of them at once, each in whole allocation units, whatever the
// files they replace.
TEST(SpacePlan, PeakNeedIsEveryStagedFileInWholeUnits) {
  const std::vector<unsigned long long> small_files(200, 1 * kKB);
  // 5 GB + 1 on 64 KB units becomes 5 GB + 64 KB because the one extra byte takes a whole unit;
  // the last case adds 10 to a value 5 below the top, which would wrap to 4, and expects ~0ull
  // instead.
  const SpaceCase cases[] = {
      {"nothing to copy", 1, {}, 0},
      {"one file", 1, {3 * kMB}, 3 * kMB},
      {"every new file counts, not the growth", 1, {10, 500, 50, 2000}, 2560},
      {"sizes beyond 4 GB", 1, {6 * kGB, 3 * kGB}, 9 * kGB},
      {"200 files of 1 KB on 128 KB units", 128 * kKB, small_files, 200 * 128 * kKB},
      {"a file of exactly one unit", 4 * kKB, {4 * kKB}, 4 * kKB},
      {"one byte past a unit takes another", 4 * kKB, {4 * kKB + 1}, 8 * kKB},
      {"an empty file takes none", 4 * kKB, {0}, 0},
      {"a unit read as 0 counts bytes", 0, {10}, 10},
      {"sizes beyond 4 GB on 64 KB units", 64 * kKB, {5 * kGB + 1}, 5 * kGB + 64 * kKB},
      {"a sum past the top stays at the top", 1, {~0ull - 5, 10}, ~0ull},
  };
  for (const SpaceCase& c : cases) {
    SpacePlan plan;
    // A fresh plan per case, cleared before any file is staged, fixes the cluster size and leaves
    // no total from an earlier case.
    ClearSpacePlan(&plan, c.cluster);
    for (unsigned long long size : c.staged) PlanStagedFile(&plan, size);
    EXPECT_EQ(SpaceNeeded(plan), c.needed) << c.what;
  }
}

struct SizeCase {
  unsigned long long bytes;
  SizeRounding rounding;
  const char* shown;
};

TEST(SpacePlan, SizesReadAsAPersonReadsThem) {
  // Below ten units a size shows one decimal, from ten on a whole number, from KB up to TB with no
  // smaller unit, so 0 bytes reads 0.0 KB. 1288490189 bytes is just over 1.2 GB, so down gives 1.2
  // and up 1.3; 1024 KB - 1 rounded up reaches 1024 KB and moves to 1.0 MB.
  const SizeCase cases[] = {
      {12 * kKB, kRoundUp, "12 KB"},
      {350 * kMB, kRoundDown, "350 MB"},
      {1288490189ull, kRoundDown, "1.2 GB"},  // 1.2 GB
      {1288490189ull, kRoundUp, "1.3 GB"},
      {0, kRoundUp, "0.0 KB"},
      {1, kRoundUp, "0.1 KB"},
      {1, kRoundDown, "0.0 KB"},
      {1023, kRoundDown, "0.9 KB"},
      {1024, kRoundDown, "1.0 KB"},
      {10 * kKB - 1, kRoundDown, "9.9 KB"},
      {10 * kKB - 1, kRoundUp, "10 KB"},
      {10 * kKB + 1, kRoundUp, "11 KB"},
      {1023 * kKB, kRoundUp, "1023 KB"},
      {1024 * kKB - 1, kRoundDown, "1023 KB"},
      {1024 * kKB - 1, kRoundUp, "1.0 MB"},  // 1024 KB reads as the next unit
      {3 * kMB, kRoundUp, "3.0 MB"},
      {3 * kMB + 1, kRoundUp, "3.1 MB"},
      {3 * kMB + 1, kRoundDown, "3.0 MB"},
      {999 * kGB, kRoundDown, "999 GB"},
      {2 * kTB, kRoundDown, "2.0 TB"},
      {5000 * kTB, kRoundDown, "5000 TB"},
      {~0ull, kRoundDown, "16777215 TB"},
  };
  for (const SizeCase& c : cases) {
    char out[32];
    // ASSERT ends the whole test at the first size that fails to format, before its buffer is
    // compared.
    ASSERT_TRUE(FormatSize(c.bytes, c.rounding, out, sizeof out)) << c.bytes;
    EXPECT_STREQ(out, c.shown) << c.bytes << (c.rounding == kRoundUp ? " up" : " down");
  }
}

// Builds the names f1.dat to fN.dat; Lines spells the same names, each after a line feed, as the
// texts list them.
NameList Names(int count, const std::string& prefix = "f") {
  NameList list;
  ClearNameList(&list);
  for (int i = 1; i <= count; ++i) AddName(&list, (prefix + std::to_string(i) + ".dat").c_str());
  return list;
}

std::string Lines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += "\nf" + std::to_string(i) + ".dat";
  return lines;
}

// Exactly ten names give no count line, eleven give a count of 1, and 256 show the first ten and
// then 246 more.
TEST(PreflightText, MissingSourcesNameTenThenHowManyMore) {
  struct Case {
    int count;
    std::string names;
  };
  const Case cases[] = {
      {1, Lines(1)},
      {10, Lines(10)},
      {11, Lines(10) + Sjis("\nほか1個")},
      {256, Lines(10) + Sjis("\nほか246個")},
  };
  for (const Case& c : cases) {
    char out[1024];
    EXPECT_TRUE(FormatMissingText(Names(c.count), out, sizeof out));
    EXPECT_EQ(out, Sjis("ＵＰＤＡＴＥデータに次のファイルがありません。") + c.names) << c.count;
  }
}

TEST(PreflightText, NotThisVersionNamesTenThenHowManyMore) {
  const std::string head = Sjis(
      "インストールされているゲームは、このＵＰＤＡＴＥで更新できるバージョンではありません。");
  const std::pair<int, std::string> cases[] = {
      {1, Lines(1)}, {10, Lines(10)}, {11, Lines(10) + Sjis("\nほか1個")}};
  for (const auto& [count, names] : cases) {
    char out[1024];
    EXPECT_TRUE(FormatNotThisVersionText(Names(count), out, sizeof out));
    EXPECT_EQ(out, head + names) << count;
  }
}

// The box of a game that lacks files carried only as patches names them as
// the other boxes do: ten, then how many more.
TEST(PreflightText, LackingNamesTenThenHowManyMore) {
  const std::string head = Sjis("次のファイルがないため更新できません。");
  // 300 names leave 290 for the count line.
  const std::pair<int, std::string> cases[] = {{1, Lines(1)},
                                               {10, Lines(10)},
                                               {11, Lines(10) + Sjis("\nほか1個")},
                                               {300, Lines(10) + Sjis("\nほか290個")}};
  for (const auto& [count, names] : cases) {
    char out[1024];
    EXPECT_TRUE(FormatLackingText(Names(count), out, sizeof out));
    EXPECT_EQ(out, head + names) << count;
  }
}

// Ten names of two-byte characters near the longest entry pass 1024 bytes:
// the text is cut, never inside a character.
TEST(PreflightText, NotThisVersionCutAtACharacterBoundary) {
  NameList list;
  ClearNameList(&list);
  // Grows the name one two-byte character at a time while another still fits within
  // kMaxEntryLength, so it never ends on half a character.
  std::string name;
  while (name.size() + 2 <= kMaxEntryLength) name += Sjis("表");
  for (int i = 0; i < 12; ++i) AddName(&list, name.c_str());
  char out[1024];
  EXPECT_FALSE(FormatNotThisVersionText(list, out, sizeof out));
  std::string text = out;
  // At most 1023 bytes leave room for the terminator; more than 1020 shows the cut wastes at most
  // a few bytes instead of dropping a whole name.
  EXPECT_LE(text.size(), 1023u);
  EXPECT_GT(text.size(), 1020u);
  // Stepping by CharLength from the start must land exactly on the end; a lead byte left alone at
  // the end would step past it.
  size_t i = 0;
  while (i < text.size()) i += CharLength(text.c_str() + i);
  EXPECT_EQ(i, text.size()) << "a character cut in two";
  // The text ends on a whole 表, so the cut fell inside a name, between characters.
  EXPECT_EQ(text.substr(text.size() - 2), Sjis("表"));
}

// A backslash and two-byte characters in a name come through unchanged.
TEST(PreflightText, TwoByteNamesStayWhole) {
  NameList list;
  ClearNameList(&list);
  AddName(&list, Sjis("データ\\表示.dat").c_str());
  char out[1024];
  FormatMissingText(list, out, sizeof out);
  EXPECT_EQ(out, Sjis("ＵＰＤＡＴＥデータに次のファイルがありません。\nデータ\\表示.dat"));
}

TEST(PreflightText, InUseNamesTheHoldingProgramOrTheGame) {
  struct Case {
    const char* what;
    int count;
    std::string holders;
    std::string text;
  };
  // An empty holder string puts the game in the closing line; otherwise the holders go there as
  // given, after the names and any count line.
  const std::string head = Sjis("次のファイルが使用中のため更新できません。");
  const Case cases[] = {
      {"no program named", 1, "",
       head + Lines(1) + Sjis("\nゲームを終了してから「再試行」を押してください。")},
      {"a named program", 2, Sjis("星降る丘の物語"),
       head + Lines(2) + Sjis("\n星降る丘の物語を終了してから「再試行」を押してください。")},
      {"two programs", 1, Sjis("game.exe、ウイルス対策"),
       head + Lines(1) +
           Sjis("\ngame.exe、ウイルス対策を終了してから「再試行」を押してください。")},
      {"more than ten files", 12, "game.exe",
       head + Lines(10) + Sjis("\nほか2個\ngame.exeを終了してから「再試行」を押してください。")},
  };
  for (const Case& c : cases) {
    char out[1024];
    EXPECT_TRUE(FormatInUseText(Names(c.count), c.holders.c_str(), out, sizeof out));
    EXPECT_EQ(out, c.text) << c.what;
  }
}

// Holder names are joined with 、 into the caller's terminated buffer; a name already in the list,
// or an empty one, adds nothing yet still reports true.
TEST(PreflightText, HolderNamesJoinedOnceEach) {
  struct Case {
    std::vector<std::string> added;
    std::string joined;
  };
  const Case cases[] = {
      {{"game.exe"}, "game.exe"},
      {{"game.exe", "game.exe"}, "game.exe"},
      {{"game.exe", "scan", "game.exe"}, Sjis("game.exe、scan")},
      {{"game", "game.exe"}, Sjis("game、game.exe")},
      {{"", "a"}, "a"},
      // ａA holds the separator's bytes across two characters: not a
      // separator, so B is no name of the list yet.
      {{Sjis("ａAB"), "B"}, Sjis("ａAB、B")},
  };
  for (const Case& c : cases) {
    char holders[64] = "";
    for (const std::string& name : c.added)
      EXPECT_TRUE(AddHolderName(holders, sizeof holders, name.c_str()));
    EXPECT_EQ(holders, c.joined);
  }
  // "abcdefgh" takes 9 of 12 bytes; "ijk" needs the two-byte separator, three bytes and the
  // terminator, 14 in all, so it is refused.
  char small[12] = "";
  EXPECT_TRUE(AddHolderName(small, sizeof small, "abcdefgh"));
  EXPECT_FALSE(AddHolderName(small, sizeof small, "ijk"));
  EXPECT_STREQ(small, "abcdefgh") << "a name that does not fit leaves the list as it was";
}

TEST(PreflightText, SpaceAndFolderTexts) {
  char out[1024];
  // The needed space is shown rounded up and the free space rounded down: 3 MB + 10 KB reads 3.1
  // MB, and 1 MB - 1 reads 1023 KB, not 1.0 MB.
  EXPECT_TRUE(FormatNoSpaceText(3 * kMB + 10 * kKB, 1 * kMB - 1, out, sizeof out));
  EXPECT_EQ(out, Sjis("ゲームフォルダのドライブの空き容量が足りません。\n必要な空き容量：3.1 MB\n"
                      "現在の空き容量：1023 KB"));
  EXPECT_TRUE(FormatNotWritableText("C:\\Program Files\\GAME", out, sizeof out));
  EXPECT_EQ(out, Sjis("ゲームフォルダに書き込めません。\nC:\\Program Files\\GAME\n"
                      "管理者として実行するか、フォルダのアクセス許可を確認してください。"));
  // The folder as the updater holds it, "?" where a character could not be
  // spelled; a trail byte 0x5C (表) stays part of its character.
  EXPECT_TRUE(FormatUnmappableFolderText(Sjis("C:\\代表\\Jos?").c_str(), out, sizeof out));
  EXPECT_EQ(out, Sjis("ゲームフォルダの名前に、このＵＰＤＡＴＥでは扱えない文字が含まれています。\n"
                      "C:\\代表\\Jos?"));
  // 40 bytes cannot hold the fixed opening line, so the text is cut and the call returns false.
  char small[40];
  EXPECT_FALSE(FormatUnmappableFolderText("C:\\Game", small, sizeof small)) << "cut to fit";
}

}  // namespace
