// The record's payload lines: what the reader accepts after a release, and
// which payload builds a file for the game a player has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "versions/payload_lines.h"
#include "versions/version_record.h"

namespace {

// Three 64-character digests of repeated hex digits; decoded, each byte is 0xaa, 0xbb or 0xcc.
const std::string kA(64, 'a');
const std::string kB(64, 'b');
const std::string kC(64, 'c');
const std::string kHead = "version 1\n" + kA + " 3 x\nrelease\n" + kB + " 5 x\n";

// A whole payload line: a numbered .zst name under update.payloads, the new digest, the size and
// the game path.
std::string Whole(int n, const std::string& path, const std::string& size = "5") {
  return "whole update.payloads/" + std::to_string(n) + ".zst " + kB + " " + size + " " + path +
         "\n";
}

// A patch line carries the old digest in front of the new one; its size is fixed at 5.
std::string Patch(int n, const std::string& old_hex, const std::string& path) {
  return "patch update.payloads/" + std::to_string(n) + ".zst " + old_hex + " " + kB + " 5 " +
         path + "\n";
}

// One record text and the 1-based line the reader should report as its first bad line.
struct RecordCase {
  const char* name;
  std::string record;
  size_t malformed;  // first malformed line, 0 when accepted
};

// From these cases: paths ascend; a path has at most one whole line, which comes before its
// patches; old digests ascend; payload numbers rise from 1 with no leading zero and at most eight
// digits. In BeforeReleaseFiles the whole line at 4 passes, and the file line after it, at 5, is
// reported.
const RecordCase kRecords[] = {
    {"WholeAndPatches", kHead + Whole(1, "x") + Patch(2, kA, "x") + Patch(3, kC, "x"), 0},
    {"PatchesOnly", kHead + Patch(1, kA, "x") + Patch(7, kC, "y/z"), 0},
    {"ThenKeeps", kHead + Whole(1, "x") + "keep save/*\n", 0},
    {"EmptyFile", kHead + Whole(1, "x", "0"), 0},
    {"JapanesePath", kHead + Whole(1, "データ/表.dat"), 0},
    {"WithoutRelease", "version 1\n" + kA + " 3 x\n" + Whole(1, "x"), 3},
    {"BeforeReleaseFiles", "version 1\n" + kA + " 3 x\nrelease\n" + Whole(1, "x") + kB + " 5 x\n",
     5},
    {"AfterKeeps", kHead + "keep a\n" + Whole(1, "x"), 6},
    {"PathsOutOfOrder", kHead + Whole(1, "y") + Whole(2, "x"), 6},
    {"TwoWholeLines", kHead + Whole(1, "x") + Whole(2, "x"), 6},
    {"WholeAfterPatch", kHead + Patch(1, kA, "x") + Whole(2, "x"), 6},
    {"OneOldDigestTwice", kHead + Patch(1, kA, "x") + Patch(2, kA, "x"), 6},
    {"OldDigestsOutOfOrder", kHead + Patch(1, kC, "x") + Patch(2, kA, "x"), 6},
    {"NumberServesTwo", kHead + Whole(1, "x") + Whole(1, "y"), 6},
    {"NumbersGoingDown", kHead + Whole(2, "x") + Whole(1, "y"), 6},
    {"NumberZero", kHead + Whole(0, "x"), 5},
    {"LeadingZero", kHead + "whole update.payloads/01.zst " + kB + " 5 x\n", 5},
    {"NineDigits", kHead + "whole update.payloads/123456789.zst " + kB + " 5 x\n", 5},
    {"EightDigits", kHead + "whole update.payloads/12345678.zst " + kB + " 5 x\n", 0},
    {"OtherFolder", kHead + "whole GAME/1.zst " + kB + " 5 x\n", 5},
    {"UpAndOut", kHead + "whole update.payloads/../1.zst " + kB + " 5 x\n", 5},
    {"NoSuffix", kHead + "whole update.payloads/1 " + kB + " 5 x\n", 5},
    {"UpperHex", kHead + "whole update.payloads/1.zst " + std::string(64, 'B') + " 5 x\n", 5},
    {"PatchWithoutOld", kHead + "patch update.payloads/1.zst " + kB + " 5 x\n", 5},
    {"SizeWithLeadingZero", kHead + Whole(1, "x", "05"), 5},
    {"SizeNegative", kHead + Whole(1, "x", "-5"), 5},
    {"SizeOverflows", kHead + Whole(1, "x", "18446744073709551616"), 5},
    {"PathWithDotDot", kHead + Whole(1, "../x"), 5},
    {"NoPath", kHead + "whole update.payloads/1.zst " + kB + " 5\n", 5},
    {"UnknownWord", kHead + "delta update.payloads/1.zst " + kB + " 5 x\n", 5},
};

class PayloadRecordTest : public ::testing::TestWithParam<RecordCase> {};

void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(PayloadRecordTest, AcceptsOrNamesTheFirstBadLine) {
  const RecordCase& c = GetParam();
  EXPECT_EQ(FirstMalformedVersionLine(c.record.data(), c.record.size()), c.malformed);
}

// Each case's name becomes its test name, so names must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(Records, PayloadRecordTest, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           return info.param.name;
                         });

TEST(PayloadRecord, TooManyLinesAreRefused) {
  std::string lines;
  for (size_t i = 1; i <= kMaxPayloadLines + 1; ++i) {
    char path[16];
    // Paths are padded to eight digits so that byte order matches number order, which the
    // ascending-path rule requires.
    snprintf(path, sizeof path, "%08zu", i);
    lines += Whole(static_cast<int>(i), path);
  }
  std::string record = kHead + lines;
  // One line over the limit is reported at its own line number: the 4 lines of kHead plus
  // kMaxPayloadLines, plus 1.
  EXPECT_EQ(FirstMalformedVersionLine(record.data(), record.size()), 4 + kMaxPayloadLines + 1);
  // Cutting off the last whole line leaves exactly kMaxPayloadLines, which must be accepted.
  std::string at_limit = record.substr(0, record.rfind("whole "));
  EXPECT_EQ(FirstMalformedVersionLine(at_limit.data(), at_limit.size()), 0u);
}

TEST(PayloadRecord, ReleaseListStopsAtThePayloads) {
  std::string record = kHead + Whole(1, "x") + Patch(2, kA, "x");
  size_t lines[4];
  // Only kB's file line counts as a release file; the payload lines after it are listed on their
  // own.
  EXPECT_EQ(ListReleaseFiles(record.data(), record.size(), lines, 4), 1u);
  EXPECT_EQ(ListPayloadLines(record.data(), record.size(), lines, 4), 2u);
  // The count returned is every payload line in the record, even when the array has room for only
  // one.
  EXPECT_EQ(ListPayloadLines(record.data(), record.size(), lines, 1), 2u);
}

TEST(PayloadRecord, ReadsEveryField) {
  std::string record = kHead + Patch(12, kA, "データ/表.dat");
  size_t lines[1];
  ASSERT_EQ(ListPayloadLines(record.data(), record.size(), lines, 1), 1u);
  PayloadLine line;
  // The offsets point into the record text; the digests come back as bytes, so "aa…" is read as
  // 0xaa.
  ReadPayloadLine(record.data(), lines[0], &line);
  EXPECT_EQ(line.kind, kPatchLine);
  EXPECT_EQ(record.substr(line.name_offset, line.name_length), "update.payloads/12.zst");
  EXPECT_EQ(record.substr(line.path_offset, line.path_length), "データ/表.dat");
  EXPECT_EQ(line.size, 5u);
  EXPECT_EQ(line.old_digest[0], 0xaa);
  EXPECT_EQ(line.new_digest[31], 0xbb);
}

// The game file's state and digest, and the source and payload number ChooseBuild should pick for
// that path.
struct ChoiceCase {
  const char* name;
  std::string payloads;  // lines after the release
  const char* path;
  GameFileFound found;
  unsigned char digest;  // every byte of the game file's digest
  bool stored;
  BuildSource source;
  int number;  // the chosen payload's, 0 for none
};

// A found file whose digest equals a patch's old digest gets that patch. Otherwise a whole line
// wins, even over stored. Without one, stored is used if present, else the build is lacking. A
// path like "x0" never stands for "x".
const ChoiceCase kChoices[] = {
    {"PatchForTheOldBytes", Whole(1, "x") + Patch(2, kA, "x") + Patch(3, kC, "x"), "x", kFoundFile,
     0xcc, false, kBuildPatch, 3},
    {"WholeForOtherBytes", Whole(1, "x") + Patch(2, kA, "x"), "x", kFoundFile, 0x11, false,
     kBuildWhole, 1},
    {"WholeForNoFile", Whole(1, "x") + Patch(2, kA, "x"), "x", kFoundNothing, 0xaa, false,
     kBuildWhole, 1},
    {"WholeForABlockedFile", Whole(1, "x") + Patch(2, kA, "x"), "x", kFoundBlocked, 0xaa, false,
     kBuildWhole, 1},
    {"WholeBeforeStored", Whole(1, "x"), "x", kFoundNothing, 0, true, kBuildWhole, 1},
    {"StoredWithoutPayload", Whole(1, "w") + Patch(2, kA, "y"), "x", kFoundFile, 0xaa, true,
     kBuildStored, 0},
    {"StoredWhenNoPatchFits", Patch(1, kA, "x"), "x", kFoundFile, 0x11, true, kBuildStored, 0},
    {"LackingWithoutTheOldFile", Patch(1, kA, "x"), "x", kFoundNothing, 0, false, kBuildLacking, 0},
    {"LackingWithOtherBytes", Patch(1, kA, "x") + Patch(2, kC, "x"), "x", kFoundFile, 0x11, false,
     kBuildLacking, 0},
    {"NeighboursDoNotCount", Whole(1, "w") + Patch(2, kA, "x0") + Whole(3, "y"), "x", kFoundFile,
     0xaa, false, kBuildLacking, 0},
};

class ChooseBuildTest : public ::testing::TestWithParam<ChoiceCase> {};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(ChooseBuildTest, PicksTheFilesSource) {
  const ChoiceCase& c = GetParam();
  std::string record = kHead + c.payloads;
  // Every case is checked first, so each choice is made on a record the reader accepts.
  ASSERT_EQ(FirstMalformedVersionLine(record.data(), record.size()), 0u);
  size_t lines[8];
  size_t count = ListPayloadLines(record.data(), record.size(), lines, 8);
  unsigned char digest[kSha256Size];
  // All 32 bytes are set to one value, so 0xaa equals kA, 0xcc equals kC and 0x11 equals neither.
  memset(digest, c.digest, sizeof digest);
  BuildChoice choice =
      ChooseBuild(record.data(), lines, count, c.path, strlen(c.path), c.found, digest, c.stored);
  EXPECT_EQ(choice.source, c.source);
  // Stored and lacking choices name no payload line, so there is nothing to read back.
  if (c.number == 0) return;
  PayloadLine line;
  ReadPayloadLine(record.data(), choice.line, &line);
  EXPECT_EQ(record.substr(line.name_offset, line.name_length),
            "update.payloads/" + std::to_string(c.number) + ".zst");
}

INSTANTIATE_TEST_SUITE_P(Choices, ChooseBuildTest, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                           return info.param.name;
                         });

}  // namespace
