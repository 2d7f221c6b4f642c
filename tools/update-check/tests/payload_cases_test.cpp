// The payloads of a medium packed with deltas, each damaged in one way and
// re-listed in update.sha256, so that only the payload checks can catch it;
// and update-check --game building the files for a game folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "medium_fixture.h"
#include "payload_maker.h"
#include "sha256_bytes.h"

namespace {

const char kIni[] = "#INSTALL_LST\r\n[SYSTEM]\r\n##\r\n#FILE\r\n[SYSTEM]\r\ngame.dat\r\n##\r\n";

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

Bytes Of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Line(const std::string& bytes, const std::string& path) {
  return Sha256Hex(bytes) + "  " + path + "\n";
}

const char kReadMe[] = "read me\n";
const std::string kOld = Text(TextBytes(200000, 1));
const std::string kNew = Text(TextBytes(200000, 1)).substr(0, 150000) + Text(TextBytes(70000, 2));

// A medium whose record builds game.dat from update.payloads/1.zst with the
// line given (whole or patch), the payload as given; listed unless not.
void WriteMedium(Medium* medium, const std::string& line_kind, const std::string& payload,
                 bool listed = true, bool present = true,
                 const std::string& line_digest = Sha256Hex(kNew), uint64_t line_size = kNew.size(),
                 const std::string& old = kOld) {
  std::string tail = line_digest + " " + std::to_string(line_size) + " game.dat\n";
  // readme.txt, which every release has alike, shows the game in a folder
  // that lacks game.dat.
  const std::string readme = Sha256Hex(kReadMe) + " 8 readme.txt\n";
  std::string record = "version v1\n" + Sha256Hex(old) + " " + std::to_string(old.size()) +
                       " game.dat\n" + readme + "release\n" + Sha256Hex(kNew) + " " +
                       std::to_string(kNew.size()) + " game.dat\n" + readme;
  record += line_kind == "whole" ? "whole update.payloads/1.zst " + tail
                                 : "patch update.payloads/1.zst " + Sha256Hex(old) + " " + tail;
  medium->Write("update.ini", kIni);
  medium->Write("update.versions", record);
  if (present) medium->Write("update.payloads/1.zst", payload);
  std::string list = Line(kIni, "update.ini") + Line(record, "update.versions");
  if (listed) list += Line(payload, "update.payloads/1.zst");
  medium->Write("update.sha256", list);
}

std::string Whole() {
  return Text(CompressWhole(Of(kNew)));
}
std::string Patch() {
  return Text(CompressPatch(Of(kOld), Of(kNew)));
}

struct PayloadCase {
  const char* name;
  std::string kind;
  std::string payload;
  bool listed;
  bool present;
  std::string digest;
  std::vector<std::string> codes;  // the errors' codes, in report order
};

std::vector<PayloadCase> Cases() {
  std::string flipped = Whole();
  flipped[flipped.size() / 2] ^= 0x20;
  std::string other = kNew;
  other[10] ^= 1;
  return {
      {"GoodWhole", "whole", Whole(), true, true, Sha256Hex(kNew), {}},
      {"GoodPatch", "patch", Patch(), true, true, Sha256Hex(kNew), {}},
      {"OneByteFlipped", "whole", flipped, true, true, Sha256Hex(kNew), {"payload-corrupt"}},
      {"Truncated",
       "whole",
       Whole().substr(0, Whole().size() - 9),
       true,
       true,
       Sha256Hex(kNew),
       {"payload-not-one-frame"}},
      {"TwoFrames",
       "whole",
       Whole() + Whole(),
       true,
       true,
       Sha256Hex(kNew),
       {"payload-not-one-frame"}},
      {"PatchTwoFrames",
       "patch",
       Patch() + Patch(),
       true,
       true,
       Sha256Hex(kNew),
       {"payload-not-one-frame"}},
      {"NoContentSize",
       "whole",
       Text(CompressWhole(Of(kNew), {kWholeWindowLog, false, true})),
       true,
       true,
       Sha256Hex(kNew),
       {"payload-size-differs"}},
      {"WrongContentSize",
       "whole",
       Text(CompressWhole(Of(kNew + "x"))),
       true,
       true,
       Sha256Hex(kNew),
       {"payload-size-differs"}},
      {"BuildsOtherBytes",
       "whole",
       Text(CompressWhole(Of(other))),
       true,
       true,
       Sha256Hex(kNew),
       {"payload-builds-other-bytes"}},
      {"NotListed", "whole", Whole(), false, true, Sha256Hex(kNew), {"payload-not-listed"}},
      {"Missing",
       "whole",
       Whole(),
       false,
       false,
       Sha256Hex(kNew),
       {"payload-not-listed", "payload-missing"}},
      {"NotTheRelease",
       "whole",
       Text(CompressWhole(Of(other))),
       true,
       true,
       Sha256Hex(other),
       {"payload-not-release"}},
  };
}

std::vector<std::string> ErrorCodes(const nlohmann::json& json) {
  std::vector<std::string> codes;
  for (const auto& problem : json["problems"]) {
    if (problem["severity"] == "error") codes.push_back(problem["code"]);
  }
  return codes;
}

TEST(PayloadCases, EachDamageHasItsCode) {
  for (const PayloadCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Medium medium;
    WriteMedium(&medium, c.kind, c.payload, c.listed, c.present, c.digest);
    int exit_code = -1;
    nlohmann::json json = CheckJson(medium, &exit_code);
    EXPECT_EQ(ErrorCodes(json), c.codes);
    EXPECT_EQ(exit_code, c.codes.empty() ? 0 : 1);
  }
}

// The window is judged on its own: a frame over 8 MB whose content size is
// the line's.
TEST(PayloadCases, WindowBeyondTheWholeLimit) {
  const std::string big = Text(TextBytes((8 << 20) + 1000, 3));
  FrameOptions wide;
  wide.window_log = 24;
  Medium medium;
  WriteMedium(&medium, "whole", Text(CompressWhole(Of(big), wide)), true, true, Sha256Hex(kNew),
              big.size());
  int exit_code = -1;
  std::vector<std::string> codes = ErrorCodes(CheckJson(medium, &exit_code));
  EXPECT_NE(std::find(codes.begin(), codes.end(), "payload-window-too-large"), codes.end());
}

// An entry that is neither on the medium nor built by a payload line.
TEST(PayloadCases, EntryNeitherStoredNorBuilt) {
  Medium medium;
  WriteMedium(&medium, "whole", Whole());
  std::string ini = std::string(kIni);
  ini.insert(ini.find("##\r\n", ini.find("#FILE")), "other.dat\r\n");
  medium.Write("update.ini", ini);
  int exit_code = -1;
  std::vector<std::string> codes = ErrorCodes(CheckJson(medium, &exit_code));
  EXPECT_NE(std::find(codes.begin(), codes.end(), "missing-source"), codes.end());
}

struct GameCase {
  const char* name;
  std::string kind;
  std::string payload;
  std::string game_file;  // the version's and the folder's; empty: the folder lacks it
  std::string verdict;
  std::string problem;  // the built file's; empty when it built the record's bytes
  int exit_code;
};

TEST(PayloadCases, GameBuildsEachFileInMemory) {
  std::string other_old = kOld;
  other_old[5] ^= 1;
  const GameCase cases[] = {
      {"PatchBuilds", "patch", Patch(), kOld, "update", "", 0},
      {"WholeBuilds", "whole", Whole(), kOld, "update", "", 0},
      {"PatchOnlyAndTheFileMissing", "patch", Patch(), "", "refuse", "-", 1},
      // A patch made against other old bytes than those it is bound to.
      {"PatchBuildsOtherBytes", "patch", Patch(), other_old, "update", "x", 1},
  };
  for (const GameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Medium medium;
    const std::string& old = c.game_file.empty() ? kOld : c.game_file;
    WriteMedium(&medium, c.kind, c.payload, true, true, Sha256Hex(kNew), kNew.size(), old);
    Medium game;
    game.Write("readme.txt", kReadMe);
    if (!c.game_file.empty()) game.Write("game.dat", c.game_file);
    CheckRun run = RunCheck({"--json", "--game", game.dir(), medium.dir()});
    nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["game"]["verdict"], c.verdict);
    EXPECT_EQ(run.exit_code, c.exit_code);
    const nlohmann::json& built = json["game"]["built"];
    if (c.problem == "-") {
      EXPECT_EQ(json["game"]["lacking"], nlohmann::json::array({"game.dat"}));
      EXPECT_TRUE(built.empty());
    } else {
      ASSERT_EQ(built.size(), 1u);
      EXPECT_EQ(built[0]["payload"], "update.payloads/1.zst");
      EXPECT_EQ(built[0]["source"], c.kind);
      EXPECT_EQ(built[0]["problem"].is_null(), c.problem.empty()) << built[0]["problem"];
    }
  }
}

}  // namespace
