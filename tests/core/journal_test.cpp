// The commit's journal as the next run reads it: a whole journal gives its
// lines back in order; one cut while it was written, or damaged, is no
// journal at all (its commit never began).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commit/journal.h"
#include "commit/stage_paths.h"

namespace {

// One journal entry as the tests write it and read it back; the path is held by value so lines
// read from the text can be compared with the ones written.
struct Written {
  JournalOp op;
  std::string path;
};

// Writes the given lines through one writer into a 64 KiB buffer and expects every add and the end
// to succeed. The buffer is static, so each call overwrites the text of the call before it.
std::string Compose(const std::vector<Written>& lines) {
  static char buffer[1 << 16];
  JournalWriter writer;
  StartJournal(&writer, buffer, sizeof buffer);
  for (const Written& line : lines)
    EXPECT_TRUE(AddJournalLine(&writer, line.op, line.path.c_str()));
  EXPECT_TRUE(EndJournal(&writer));
  // Only the writer's used bytes are taken, so nothing left in the buffer from an earlier call
  // becomes part of the text.
  return std::string(buffer, writer.used);
}

// Walks the text with NextJournalLine, which moves the offset on past each line, and stops at the
// first false. Each path is copied by its length, so it is never read up to a NUL.
std::vector<Written> ReadBack(const std::string& text) {
  std::vector<Written> lines;
  size_t offset = 0;
  JournalLine line;
  while (NextJournalLine(text.data(), text.size(), &offset, &line)) {
    lines.push_back({line.op, std::string(line.path, line.length)});
  }
  return lines;
}

// Six lines, each of the five operations at least once. Two paths end in or contain 表, whose
// second byte 0x5C is the backslash byte, so the writer and the reader must both keep it as part
// of the name.
const std::vector<Written> kLines = {
    {kOpMakeFolder, "data"},      {kOpMakeFolder, "data\\\x95\x5C"},
    {kOpReplace, "game.exe"},     {kOpAdd, "data\\\x95\x5C\\new.dat"},
    {kOpDrop, "old/script.rpyc"}, {kOpRemoveFolder, "old"}};

TEST(Journal, WrittenLinesReadBackInOrder) {
  std::string text = Compose(kLines);
  // The header is 17 bytes: 16 characters and the line feed.
  EXPECT_EQ(text.substr(0, 17), "UPDATE-JOURNAL 1\n");
  // The end line gives the number of lines (6 here) and the byte offset at which the END line
  // itself begins.
  EXPECT_EQ(text.substr(text.rfind("END ")), "END 6 " + std::to_string(text.rfind("END ")) + "\n");
  ASSERT_TRUE(JournalComplete(text.data(), text.size()));
  std::vector<Written> read = ReadBack(text);
  ASSERT_EQ(read.size(), kLines.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].op, kLines[i].op) << i;
    EXPECT_EQ(read[i].path, kLines[i].path) << i;
  }
  // A journal with no lines is still whole, and reading it gives nothing back.
  std::string empty = Compose({});
  EXPECT_TRUE(JournalComplete(empty.data(), empty.size()));
  EXPECT_TRUE(ReadBack(empty).empty());
}

// A power cut while the journal was written leaves any prefix of it: none
// of them is a journal, so no rename is ever made from half a plan.
TEST(Journal, EveryCutIsNoJournal) {
  std::string text = Compose(kLines);
  // Every shorter length, from 0 up to one byte less than the whole, must be refused; the whole
  // text passes in the test above.
  for (size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(JournalComplete(text.data(), length)) << length;
  }
}

// One refused text, with a label that is printed when the case is wrongly accepted.
struct DamagedCase {
  const char* what;
  std::string text;
};

// The header and lines, then an END line that counts them rightly: each
// case is refused for its own fault, not for a miscount.
std::string Ended(const std::string& lines, const char* header = "UPDATE-JOURNAL 1\n") {
  std::string body = header + lines;
  size_t count = 0;
  // Only the lines after the header are counted. For "R game.exe\n" this gives END 1 28: 17 header
  // bytes plus 11 line bytes, which is also the offset where END starts.
  for (char c : lines) count += c == '\n';
  return body + "END " + std::to_string(count) + " " + std::to_string(body.size()) + "\n";
}

TEST(Journal, DamagedJournalsAreRefused) {
  // The accepted baseline; most of the cases below change exactly one thing in it or in its end
  // line.
  const std::string body = "UPDATE-JOURNAL 1\nR game.exe\n";
  const std::string end = "END 1 " + std::to_string(body.size()) + "\n";
  const DamagedCase cases[] = {
      {"another header", Ended("R game.exe\n", "UPDATE-JOURNAL 2\n")},
      {"a line counted twice", body + "END 2 " + std::to_string(body.size()) + "\n"},
      {"bytes miscounted", body + "END 1 " + std::to_string(body.size() + 1) + "\n"},
      {"a count with a leading zero", body + "END 01 " + std::to_string(body.size()) + "\n"},
      {"a count past the largest number", body + "END 99999999999999999999999 28\n"},
      {"no space in the end line", body + "END 1" + std::to_string(body.size()) + "\n"},
      {"bytes after the end", body + end + "R other.dat\n"},
      {"an unknown operation", Ended("X game.exe\n")},
      {"no space after the operation", Ended("Rgame.exe\n")},
      {"an empty path", Ended("R \n")},
      {"a path out of the game folder", Ended("R ..\\x\n")},
      {"a name of dots", Ended("D data\\. .\\x\n")},
      {"an absolute path", Ended("R C:\\x\n")},
      {"a rooted path", Ended("R \\x\n")},
      {"a control character", Ended("R a\tb\n")},
      {"a carriage return", Ended("R ab\r\n")},
      {"a NUL", Ended(std::string("R a\0b\n", 6))},
      {"a path past the longest entry", Ended("A " + std::string(kMaxJournalPath + 1, 'a') + "\n")},
      {"no end line", body},
      {"an end line without its line feed", body + end.substr(0, end.size() - 1)},
      {"nothing", ""},
  };
  // Each text goes in with its exact size, so the case with an embedded NUL reaches the check
  // whole.
  for (const DamagedCase& c : cases) {
    EXPECT_FALSE(JournalComplete(c.text.data(), c.text.size())) << c.what;
  }
  // The accepted twins of the cases above show that the bound is inclusive: a path of exactly
  // kMaxJournalPath bytes passes, and one byte more is refused.
  for (const std::string& whole : {body + end, Ended("R game.exe\n"),
                                   Ended("A " + std::string(kMaxJournalPath, 'a') + "\n")}) {
    EXPECT_TRUE(JournalComplete(whole.data(), whole.size())) << whole;
  }
}

TEST(Journal, WriterRefusesWhatTheReaderWould) {
  char buffer[256];
  JournalWriter writer;
  StartJournal(&writer, buffer, sizeof buffer);
  // Once a line is refused, the writer stays spoiled, so EndJournal can never seal a plan that is
  // missing that line.
  EXPECT_FALSE(AddJournalLine(&writer, kOpReplace, "..\\outside"));
  EXPECT_FALSE(EndJournal(&writer)) << "a refused line spoils the journal";
  // StartJournal resets the same writer, so each check below starts empty.
  StartJournal(&writer, buffer, sizeof buffer);
  EXPECT_TRUE(AddJournalLine(&writer, kOpAdd, std::string(200, 'a').c_str()));
  // The second 200-byte path no longer fits in 256 bytes; running out of room spoils the journal
  // just as a bad path does.
  EXPECT_FALSE(AddJournalLine(&writer, kOpAdd, std::string(200, 'b').c_str())) << "full";
  EXPECT_FALSE(EndJournal(&writer));
  StartJournal(&writer, buffer, sizeof buffer);
  EXPECT_FALSE(AddJournalLine(&writer, kOpAdd, std::string(kMaxJournalPath + 1, 'a').c_str()));
  StartJournal(&writer, buffer, sizeof buffer);
  // The condition only demands success when the 256-byte buffer clearly has room for the longest
  // path.
  EXPECT_TRUE(AddJournalLine(&writer, kOpAdd, std::string(kMaxJournalPath, 'a').c_str()) ||
              sizeof buffer < kMaxJournalPath + 20);
}

struct StagePathCase {
  const char* game;
  const char* entry;
  const char* staged;
  const char* backup;
};

// A game folder at a drive root is held as the bare drive; a folder name
// ending in 表 (0x95 0x5C) keeps its character whole.
TEST(StagePaths, BesideTheGameInsideItsFolder) {
  // Three layouts: an ordinary folder; a bare drive, which gets a single backslash before the
  // stage folder; and a folder ending in 表, which still gets its own separator added after the
  // 0x5C byte.
  const StagePathCase cases[] = {
      {"C:\\game", "data\\a.dat", "C:\\game\\~update-stage\\new\\data\\a.dat",
       "C:\\game\\~update-stage\\old\\data\\a.dat"},
      {"D:", "a.dat", "D:\\~update-stage\\new\\a.dat", "D:\\~update-stage\\old\\a.dat"},
      {"C:\\\x95\x5C", "a", "C:\\\x95\x5C\\~update-stage\\new\\a",
       "C:\\\x95\x5C\\~update-stage\\old\\a"},
  };
  for (const StagePathCase& c : cases) {
    char out[1024];
    ASSERT_TRUE(StagedPath(c.game, kStageNew, c.entry, out, sizeof out));
    EXPECT_STREQ(out, c.staged);
    ASSERT_TRUE(StagedPath(c.game, kStageOld, c.entry, out, sizeof out));
    EXPECT_STREQ(out, c.backup);
  }
  char small[16];
  // The 16-byte buffer cannot hold the staged path, so StagedPath fails instead of cutting it
  // short.
  EXPECT_FALSE(StagedPath("C:\\game", kStageNew, "a.dat", small, sizeof small));
  char journal[64];
  // The flag picks between the journal and its ".tmp" name, both inside the stage folder.
  ASSERT_TRUE(JournalPath("C:\\g", false, journal, sizeof journal));
  EXPECT_STREQ(journal, "C:\\g\\~update-stage\\journal");
  ASSERT_TRUE(JournalPath("C:\\g", true, journal, sizeof journal));
  EXPECT_STREQ(journal, "C:\\g\\~update-stage\\journal.tmp");
}

}  // namespace
