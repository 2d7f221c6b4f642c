// Staged files built from payloads with zstd's own decoder, as update.exe
// builds them. The payloads are made by the zstd command line before the
// run (scripts/wine/run-registry.sh), in the folder UPDATER_TEST_PAYLOADS
// names:
//   old.dat, new.dat   a file and its next version
//   other.dat          new.dat with one byte changed
//   whole.zst          new.dat compressed
//   patch.zst          new.dat as a patch against old.dat
//   other.zst          other.dat compressed; other-patch.zst as a patch
//   zeros.zst          32 MiB of zero bytes compressed
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "copy/payload_stage.h"
#include "win/sha256.h"
#include "win_test_support.h"

namespace {

constexpr size_t kZerosSize = 32u << 20;

std::wstring Fixtures() {
  const wchar_t* folder = _wgetenv(L"UPDATER_TEST_PAYLOADS");
  return folder != nullptr ? folder : L"";
}

std::wstring Fixture(const char* name) {
  return Fixtures() + L"\\" + Wide(name);
}

PayloadLine LineFor(PayloadLineKind kind, const std::string& bytes) {
  PayloadLine line = {};
  line.kind = kind;
  line.size = bytes.size();
  Sha256 hash;
  StartSha256(&hash);
  AddToSha256(&hash, bytes.data(), bytes.size());
  EXPECT_TRUE(FinishSha256(&hash, line.new_digest));
  return line;
}

bool Always(void*, unsigned long long) {
  return true;
}

class PayloadStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Fixtures().empty())
        << "UPDATER_TEST_PAYLOADS names no folder: run scripts/wine/run-registry.sh";
    new_bytes_ = ReadTestFile(Fixture("new.dat"));
    ASSERT_NE(new_bytes_, "<missing>");
    ASSERT_NE(ReadTestFile(Fixture("old.dat")), ReadTestFile(Fixture("new.dat")));
  }
  std::wstring Path(const std::string& name) { return folder_.path() + L"\\" + Wide(name); }
  TempFolder folder_;
  std::string new_bytes_;
};

TEST_F(PayloadStageTest, BuildsTheRecordsBytesOrRefuses) {
  struct Case {
    const char* what;
    const char* payload;
    size_t cut;  // the payload's first bytes only, when not 0
    PayloadLineKind kind;
    const char* old;  // the game's file, for a patch
    long long size_change;
    CopyOutcome outcome;
  };
  const Case cases[] = {
      {"a whole payload", "whole.zst", 0, kWholeLine, nullptr, 0, kCopyDone},
      {"a patch", "patch.zst", 0, kPatchLine, "old.dat", 0, kCopyDone},
      {"a whole payload of other bytes", "other.zst", 0, kWholeLine, nullptr, 0, kCopyDamaged},
      {"a patch that builds other bytes", "other-patch.zst", 0, kPatchLine, "old.dat", 0,
       kCopyDamaged},
      {"a patch applied to other old bytes", "patch.zst", 0, kPatchLine, "new.dat", 0,
       kCopyDamaged},
      {"a truncated whole payload", "whole.zst", 100, kWholeLine, nullptr, 0, kCopyDamaged},
      {"a truncated patch", "patch.zst", 100, kPatchLine, "old.dat", 0, kCopyDamaged},
      {"a whole payload one byte short of the record", "whole.zst", 0, kWholeLine, nullptr, 1,
       kCopyDamaged},
      {"a patch one byte longer than the record", "patch.zst", 0, kPatchLine, "old.dat", -1,
       kCopyDamaged},
      {"a missing payload", "none.zst", 0, kWholeLine, nullptr, 0, kCopyFailed},
      {"a patch without the game's file", "patch.zst", 0, kPatchLine, "none.dat", 0, kCopyFailed},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring payload = Fixture(c.payload);
    if (c.cut != 0) {
      std::string bytes = ReadTestFile(payload);
      ASSERT_GT(bytes.size(), c.cut);
      payload = Path("cut" + std::to_string(n) + ".zst");
      WriteTestFile(payload, bytes.substr(0, c.cut));
    }
    PayloadLine line = LineFor(c.kind, new_bytes_);
    line.size += c.size_change;
    std::wstring staged = Path("staged" + std::to_string(n++) + ".dat");
    std::wstring old = c.old ? Fixture(c.old) : L"";
    EXPECT_EQ(StagePayload(payload.c_str(), line, old.c_str(), staged.c_str(), Always, nullptr),
              c.outcome);
    if (c.outcome == kCopyDone) {
      EXPECT_TRUE(ReadTestFile(staged) == new_bytes_);
    }
  }
}

struct Pulses {
  int count = 0;
  int stop_at = 0;  // the pulse that asks to stop; 0 for none
  unsigned long long last = 0;
  bool backwards = false;
};

bool CountPulse(void* context, unsigned long long made) {
  Pulses* pulses = static_cast<Pulses*>(context);
  pulses->backwards = pulses->backwards || made < pulses->last;
  pulses->last = made;
  return ++pulses->count != pulses->stop_at;
}

// A large file is made in chunks, the pulse coming in between with the
// bytes made so far; a pulse that asks to stop stops the decoding there.
TEST_F(PayloadStageTest, PulsesCountTheBytesAndCanStop) {
  const std::string zeros(kZerosSize, '\0');
  const PayloadLine line = LineFor(kWholeLine, zeros);
  std::wstring payload = Fixture("zeros.zst");

  Pulses going;
  std::wstring staged = Path("zeros.dat");
  EXPECT_EQ(StagePayload(payload.c_str(), line, L"", staged.c_str(), CountPulse, &going),
            kCopyDone);
  EXPECT_TRUE(ReadTestFile(staged) == zeros);
  EXPECT_GT(going.count, 0);
  EXPECT_FALSE(going.backwards);
  EXPECT_LE(going.last, kZerosSize);

  Pulses stopping;
  stopping.stop_at = 1;
  std::wstring stopped = Path("stopped.dat");
  EXPECT_EQ(StagePayload(payload.c_str(), line, L"", stopped.c_str(), CountPulse, &stopping),
            kCopyStopped);
  EXPECT_EQ(stopping.count, 1);
  EXPECT_LT(stopping.last, kZerosSize);
}

}  // namespace
