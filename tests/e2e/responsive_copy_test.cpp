// The FILECOPY dialog while a large file is staged: it answers other
// programs, its bar moves forward, no second step starts inside the first,
// and its close box ends it at once, the game as it was and no staging left.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "scenario.h"
#include "snapshot.h"

namespace e2e {
namespace {

// Large enough that a copy in one call keeps the dialog from answering
// for seconds even on a warm page cache.
constexpr uint64_t kBigMiB = 1024;
const wchar_t kBig[] = L"big.bin";
// Loose bounds: they catch a copy that blocks the dialog, not a slow one.
// The benchmark reports the real figures.
constexpr double kSlowAnswerMs = 250;
// The copy is flushed to the disk as it goes, and a flush on a disk that
// other programs write to can wait for their data too (ext4 commits its
// journal as a whole): now and then one answer is late. A copy that blocks
// the dialog shows as a few samples, each as long as the copy.
constexpr size_t kLateAnswersAllowed = 2;
constexpr double kLatestAnswerMs = 2000;
constexpr DWORD kGoneWithinMs = 1000;
constexpr DWORD kSampleEveryMs = 10;
// Runs a case may start before it gives up on catching the big file in its
// first half: each misses only when the machine stalls the test for the
// whole of half a gigabyte's copy.
constexpr int kAttempts = 3;

class ResponsiveCopyTest : public UpdateRun {
 protected:
  void TearDown() override {
    UpdateRun::TearDown();
    // A gigabyte each; the prefix is shared by the whole suite.
    for (const std::wstring& path : {Source(kBig), Dest(kBig)}) DeleteFileW(path.c_str());
    DeleteTree(Stage());
  }

  // Where the big file's new bytes go on their way: the staging.
  std::wstring StagedBig() const { return Staged(kBig); }

  // The big file's staging begun and not finished: it is in the staging
  // folder and shorter than the source.
  bool BigUnderWay() const {
    return Exists(StagedBig()) && FileSize(StagedBig()) < (kBigMiB << 20);
  }

  void PutBigSource() { ASSERT_TRUE(WriteStampedFile(Source(kBig), kBigMiB)); }

  // The FILECOPY dialog once the big file's staged copy is there: the file
  // is then under way.
  HWND AwaitBigFileUnderWay() {
    HWND copy = WaitWindow(program_.pid, Kind::kCopy, kWaitMs);
    EXPECT_TRUE(copy) << DescribeWindows(program_.pid);
    bool started = WaitUntil([&] { return Exists(StagedBig()); }, kWaitMs, 2);
    EXPECT_TRUE(started) << "the big file's copy did not start; windows:\n"
                         << DescribeWindows(program_.pid);
    return started ? copy : nullptr;
  }
};

// What a small file holds; a large one is named by its size instead, so
// that a replaced gigabyte is not read into memory.
std::string Content(const std::wstring& path) {
  uint64_t size = FileSize(path);
  std::string bytes;
  if (size > (1 << 20)) return "<" + std::to_string(size) + " bytes>";
  return ReadBytes(path, &bytes) ? bytes : "<missing>";
}

struct Sample {
  double answer_ms;
  int position;
  bool after_copied;
};

// A second process sends WM_NULL every 10 ms while the big file is copied;
// the entry after it must wait for its own step.
TEST_F(ResponsiveCopyTest, AnswersAndShowsProgressThroughALargeFile) {
  WriteSettings({L"[SYSTEM]", kBig, L"after.dat"});
  PutBigSource();
  PutSource(L"after.dat", "new after");
  WriteRecord(game_);
  StartUpdate();
  HWND copy = AwaitBigFileUnderWay();
  ASSERT_TRUE(copy);
  const std::wstring status = StatusText(Source(kBig), Dest(kBig));

  // Sampled until after.dat is staged: the big file's flush, which a
  // second process must not wait for either, comes after its last byte.
  // The bar counts the bytes copied: read after the other readings, a bar
  // short of the big file's size shows that it was still on its way then.
  const uint64_t big_bytes = kBigMiB << 20;
  std::vector<Sample> samples;
  int end = 0;
  bool status_kept = true;
  while (Exists(StagedBig())) {
    Sample sample = {0, -1, false};
    bool after_staged = Exists(Staged(L"after.dat"));
    std::wstring shown = ItemText(copy, 1009);
    if (!TimeAnswer(copy, 5000, &sample.answer_ms)) break;
    if (!ReadProgress(copy, &sample.position, &end)) {
      // Gone with the commit: the staging was over.
      if (!IsWindow(copy) || Exists(Staged(L"after.dat")) || !Exists(StagedBig())) break;
      sample.position = -1;
    }
    bool big_done = sample.position < 0 || static_cast<uint64_t>(sample.position) >= big_bytes;
    sample.after_copied = after_staged && !big_done;
    if (shown != status && !big_done) status_kept = false;
    samples.push_back(sample);
    if (after_staged) break;
    Sleep(kSampleEveryMs);
  }
  double worst = 0;
  int moves = 0;
  bool backwards = false, second_step = false, no_bar = false;
  for (size_t i = 0; i < samples.size(); ++i) {
    worst = std::max(worst, samples[i].answer_ms);
    second_step |= samples[i].after_copied;
    no_bar |= samples[i].position < 0;
    if (i > 0 && samples[i].position > samples[i - 1].position) ++moves;
    if (i > 0 && samples[i].position < samples[i - 1].position) backwards = true;
  }
  printf("worst WM_NULL answer %.1f ms over %zu samples; the bar moved %d times\n", worst,
         samples.size(), moves);
  size_t late = 0;
  for (const Sample& sample : samples) late += sample.answer_ms > kSlowAnswerMs ? 1 : 0;
  EXPECT_LE(late, kLateAnswersAllowed)
      << "WM_NULL answers over " << kSlowAnswerMs << " ms, of " << samples.size() << " samples";
  EXPECT_LE(worst, kLatestAnswerMs) << "worst WM_NULL answer over " << samples.size() << " samples";
  EXPECT_FALSE(no_bar) << "no progress bar to read";
  EXPECT_FALSE(backwards) << "the bar moved back";
  EXPECT_GE(moves, 3) << "the bar did not move through the file";
  // The bar spans the bytes of both entries, counted when the dialog began.
  EXPECT_EQ(static_cast<uint64_t>(end), (kBigMiB << 20) + 9);
  EXPECT_FALSE(second_step) << "after.dat was staged while the big file was on its way";
  EXPECT_TRUE(status_kept) << "the status text left the big file while it was copied";
  ASSERT_GE(samples.size(), 10u) << "the big file went by too fast to be watched";

  ExpectCompletion();
  EXPECT_EQ(FileSize(Dest(kBig)), kBigMiB << 20);
  for (uint64_t mib : {uint64_t{0}, uint64_t{1}, kBigMiB / 2, kBigMiB - 1}) {
    EXPECT_EQ(ReadAt(Dest(kBig), mib << 20, Stamp(mib).size()), Stamp(mib)) << "MiB " << mib;
  }
  EXPECT_EQ(Content(Dest(L"after.dat")), "new after");
  EXPECT_FALSE(Exists(Stage())) << "the staging was left";
}

// The close box while the big file is in its first half: the file stops at
// its next chunk, and the game is as it was, the file staged before it
// included, with no staging left.
TEST_F(ResponsiveCopyTest, CloseBoxStopsALargeFileAtOnce) {
  WriteSettings({L"[SYSTEM]", L"first.dat", kBig, L"after.dat"});
  PutSource(L"first.dat", "new first");
  PutBigSource();
  PutSource(L"after.dat", "new after");
  WriteRecord(game_);
  const uint64_t first_size = 9;
  const uint64_t half_way = first_size + (kBigMiB << 20) / 2;

  // The bar counts the bytes copied: read right before the press, it shows
  // that most of the file is still to come.
  HWND copy = nullptr;
  int position = -1, end = 0;
  std::string missed;
  for (int attempt = 0; attempt < kAttempts && !copy; ++attempt) {
    for (const wchar_t* entry : {L"first.dat", kBig, L"after.dat"})
      DeleteFileW(Dest(entry).c_str());
    DeleteTree(Stage());
    ASSERT_TRUE(WriteBytes(Dest(kBig), "old big"));
    ASSERT_TRUE(WriteBytes(Dest(L"after.dat"), "old after"));
    StartUpdate();
    HWND under_way = AwaitBigFileUnderWay();
    ASSERT_TRUE(under_way);
    if (ReadProgress(under_way, &position, &end) && BigUnderWay() &&
        static_cast<uint64_t>(position) < half_way) {
      copy = under_way;
      break;
    }
    missed += " " + std::to_string(position);
    Stop(&program_);
  }
  ASSERT_TRUE(copy) << "premise not met: the big file was never seen in its first half (bar at"
                    << missed << " of " << end << "); the case proves nothing";

  DWORD pressed = GetTickCount();
  ASSERT_TRUE(PressCloseBox(copy));
  EXPECT_TRUE(WaitGone(copy, kGoneWithinMs))
      << "the dialog was still there " << kGoneWithinMs << " ms after the close";
  DWORD gone_after = GetTickCount() - pressed;
  // A message box would keep the program from ending.
  ExpectExitCode1();
  EXPECT_EQ(FindWindowOf(program_.pid, Kind::kMessage), nullptr);

  EXPECT_FALSE(Exists(Dest(L"first.dat")));
  EXPECT_EQ(Content(Dest(kBig)), "old big")
      << "closed at bar position " << position << " of " << end << "; the dialog went after "
      << gone_after << " ms";
  EXPECT_EQ(Content(Dest(L"after.dat")), "old after");
  EXPECT_FALSE(Exists(Stage())) << "the staging was left";
}

// A log-off in the middle of the big file: WM_ENDSESSION, and then Windows
// ends the process at once. The staged gigabyte must not stay behind in the
// game folder: the answer comes only once it is on its way out (a file still
// open is removed when the process ends, and its empty folders, which
// cannot go before it, by the next run). The old file stays as it was.
TEST_F(ResponsiveCopyTest, SessionEndLeavesNoStagedFile) {
  WriteSettings({L"[SYSTEM]", kBig, L"after.dat"});
  PutBigSource();
  PutSource(L"after.dat", "new after");
  ASSERT_TRUE(WriteBytes(Dest(kBig), "old big"));
  WriteRecord(game_);
  StartUpdate();
  HWND copy = AwaitBigFileUnderWay();
  ASSERT_TRUE(copy);
  ASSERT_TRUE(BigUnderWay()) << "the big file was done before the session end; proves nothing";
  DWORD_PTR answer = 0;
  ASSERT_TRUE(
      SendMessageTimeoutW(copy, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000, &answer));
  // As Windows does once the answer is in.
  TerminateProcess(program_.process, 0);
  DWORD code = 0;
  ASSERT_TRUE(WaitExit(program_, kWaitMs, &code));
  for (const auto& [path, state] : TakeSnapshot(Stage())) {
    EXPECT_TRUE(state.folder) << "left after the session ended: " << Utf8(path);
  }
  EXPECT_EQ(Content(Dest(kBig)), "old big");
  EXPECT_FALSE(Exists(Dest(L"after.dat")));
  printf("the staging folder %s after the session ended\n", Exists(Stage()) ? "was left" : "went");
}

}  // namespace
}  // namespace e2e
