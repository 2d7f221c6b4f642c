// The FILECOPY dialog: failures, attributes, closing.
#include "file_holder.h"
#include "scenario.h"
#include "snapshot.h"

namespace e2e {
namespace {

class CopyTest : public UpdateRun {
 protected:
  // Waits for a copy-failure box for entry, checks it and presses OK.
  void ExpectCopyFailure(const std::wstring& entry) {
    MessageBoxView box = AwaitMessage();
    EXPECT_EQ(Utf8(box.text), Utf8(CopyFailedText(Source(entry), Dest(entry))));
    EXPECT_EQ(Utf8(box.caption), Utf8(kCaptionCopyFailed));
    HWND copy = FindWindowOf(program_.pid, Kind::kCopy);
    EXPECT_TRUE(copy != nullptr && box.owner == copy) << "owned by FILECOPY";
    Dismiss(box);
  }
};

TEST_F(CopyTest, EmptySelectionCompletesWithoutCopying) {
  WriteSettings({L"untyped.dat", L"[SYSTEM]", L"[]", L"cleared.dat"});
  PutSource(L"untyped.dat", "U");
  PutSource(L"cleared.dat", "C");
  WriteRecord(game_);
  StartUpdate();
  ExpectCompletion();
  EXPECT_FALSE(Exists(Dest(L"untyped.dat")));
  EXPECT_FALSE(Exists(Dest(L"cleared.dat")));
}

// Enter in a dialog without buttons still reaches it as IDOK. Pressed while
// files are still to come, it must not end the update as complete. The key
// is pressed while update.exe is frozen amid the staging, with the last two
// files still to come: the last one's copy takes it in at the latest.
TEST_F(CopyTest, EnterKeyDuringTheCopyEndsNothing) {
  std::vector<std::wstring> lines = {L"[SYSTEM]"};
  const int kFiles = 200;
  for (int i = 0; i < kFiles; ++i) {
    std::wstring entry = L"f" + std::to_wstring(i) + L".dat";
    lines.push_back(entry);
    PutSource(entry, "F");
  }
  WriteSettings(lines);
  WriteRecord(game_);
  const std::wstring second_last = L"f" + std::to_wstring(kFiles - 2) + L".dat";
  // A run that got past the staging is started again on an empty game.
  HWND copy = StartAndFreezeAmidCopy(
      [&] { return FileSize(Staged(L"f0.dat")) == 1; },
      [&] { return Exists(Staged(L"f0.dat")) && !Exists(Staged(second_last)); },
      [&] {
        DeleteTree(game_);
        MakeFolders(game_);
      });
  ASSERT_TRUE(copy);
  ASSERT_TRUE(PressKey(copy, VK_RETURN));
  ASSERT_TRUE(Thaw(program_));
  ExpectCompletion();
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(Exists(Dest(lines[i]))) << Utf8(lines[i]);
  EXPECT_FALSE(Exists(Stage()));
}

// Copies that killed runs left in the folders of the listed entries go at
// the start of the copy, whichever entry they belonged to; other files and
// folders of other entries stay.
TEST_F(CopyTest, LeftoverTemporaryCopiesInTheEntriesFoldersGo) {
  WriteSettings({L"[SYSTEM]", L"game.exe", L"data\\a.dat"});
  PutSource(L"game.exe", "new game");
  PutSource(L"data\\a.dat", "new a");
  ASSERT_TRUE(MakeFolders(Dest(L"data")));
  ASSERT_TRUE(MakeFolders(Dest(L"save")));
  const std::wstring gone[] = {Dest(L"old.dll") + kTempSuffix, Dest(L"data\\b.dat") + kTempSuffix};
  const std::wstring kept[] = {Dest(L"save\\c.dat") + kTempSuffix, Dest(L"data\\b.dat")};
  for (const std::wstring& path : gone) ASSERT_TRUE(WriteBytes(path, "partial"));
  for (const std::wstring& path : kept) ASSERT_TRUE(WriteBytes(path, "keep"));
  WriteRecord(game_);
  StartUpdate();
  ExpectCompletion();
  for (const std::wstring& path : gone) EXPECT_FALSE(Exists(path)) << Utf8(path);
  for (const std::wstring& path : kept) EXPECT_TRUE(Exists(path)) << Utf8(path);
}

// A file line longer than an entry holds is left out of the list, never cut
// to name another file. The update would leave the game without that file,
// so the checks before the copy refuse it: the count in a box of its own,
// and nothing written.
TEST_F(CopyTest, LineLongerThanAnEntryRefusesTheUpdate) {
  WriteSettings({L"[SYSTEM]", std::wstring(260, L'x') + L".dat", L"a.dat"});
  PutSource(L"a.dat", "new A");
  ASSERT_TRUE(WriteBytes(Dest(L"keep.dat"), "keep"));
  WriteRecord(game_);
  const Snapshot before = TakeSnapshot(game_);
  StartUpdate();
  MessageBoxView box = AwaitMessage();
  EXPECT_EQ(Utf8(box.text), Utf8(IncompleteText(1)));
  EXPECT_EQ(Utf8(box.caption), Utf8(kCaptionFailed));
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(FindWindowOf(program_.pid, Kind::kCopy), nullptr) << "the copy began";
  Dismiss(box);
  ExpectExitCode1();
  EXPECT_EQ(Differences(before, TakeSnapshot(game_)), std::vector<std::string>{});
}

// Every destination is a folder, which no file replaces and the checks
// before the copy do not look for. The commit finds the first before it
// moves anything: its box, and the game as it was, without the staging.
TEST_F(CopyTest, FolderWhereAFileGoesEndsTheUpdateWithOneBox) {
  const std::vector<std::wstring> entries = {L"one.dat", L"sub\\two.dat", L"三.dat"};
  WriteSettings({L"[SYSTEM]", entries[0], entries[1], L"[DATA]", entries[2]});
  for (const std::wstring& entry : entries) {
    PutSource(entry, "new");
    ASSERT_TRUE(MakeFolders(Dest(entry)));
  }
  ASSERT_TRUE(WriteBytes(Dest(L"one.dat\\inside.txt"), "inside"));
  WriteRecord(game_);
  const Snapshot before = TakeSnapshot(game_);
  StartUpdate();
  ExpectCopyFailure(entries[0]);
  // One box: the end follows it without another.
  ExpectExitCode1();
  EXPECT_EQ(Differences(before, TakeSnapshot(game_)), std::vector<std::string>{});
}

TEST_F(CopyTest, CopyOfReadOnlySourceIsWritable) {
  WriteSettings({L"[SYSTEM]", L"a.dat"});
  PutSource(L"a.dat", "A");
  ASSERT_TRUE(SetFileAttributesW(Source(L"a.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  WriteRecord(game_);
  StartUpdate();
  ExpectCompletion();
  DWORD attributes = Attributes(Dest(L"a.dat"));
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

// A read-only file in the game folder is moved aside like any other: the
// new file takes its place, writable, and the old one goes with the
// staging, which no run leaves behind.
TEST_F(CopyTest, ReadOnlyDestinationIsReplacedByAWritableFile) {
  WriteSettings({L"[SYSTEM]", L"a.dat", L"b.dat"});
  PutSource(L"a.dat", "new A");
  PutSource(L"b.dat", "B");
  ASSERT_TRUE(WriteBytes(Dest(L"a.dat"), "old A"));
  ASSERT_TRUE(SetFileAttributesW(Dest(L"a.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  WriteRecord(game_);
  StartUpdate();
  ExpectCompletion();
  std::string bytes;
  EXPECT_TRUE(ReadBytes(Dest(L"a.dat"), &bytes) && bytes == "new A") << bytes;
  EXPECT_EQ(Attributes(Dest(L"a.dat")) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(ReadBytes(Dest(L"b.dat"), &bytes) && bytes == "B") << bytes;
  EXPECT_FALSE(Exists(Stage()));
}

// The close box pressed while update.exe is frozen amid the staging, with
// the last two files still to come: the run ends without a box, and the
// game folder is as it was, without the staging.
TEST_F(CopyTest, CloseBoxMidRunEndsWithoutMessageAndChangesNothing) {
  std::vector<std::wstring> lines = {L"[SYSTEM]"};
  const int kFiles = 200;
  for (int i = 0; i < kFiles; ++i) {
    std::wstring entry = L"f" + std::to_wstring(100 + i) + L".dat";
    lines.push_back(entry);
    PutSource(entry, "x");
  }
  WriteSettings(lines);
  WriteRecord(game_);
  // Every other file has an old one in the game folder.
  Snapshot before;
  auto put_old = [&] {
    DeleteTree(game_);
    MakeFolders(game_);
    for (int i = 0; i < kFiles; i += 2) WriteBytes(Dest(lines[1 + i]), "old");
    before = TakeSnapshot(game_);
  };
  put_old();
  const std::wstring second_last = L"f" + std::to_wstring(100 + kFiles - 2) + L".dat";
  // The first file is staged, not only shown: a close that comes while it
  // is on its way stops it too.
  HWND copy = StartAndFreezeAmidCopy(
      [&] { return FileSize(Staged(L"f100.dat")) == 1; },
      [&] { return Exists(Staged(L"f100.dat")) && !Exists(Staged(second_last)); }, put_old);
  ASSERT_TRUE(copy);
  // Nothing that waits for an answer while it is frozen: the caption of
  // another program's window is read without a message.
  wchar_t caption[64] = L"";
  GetWindowTextW(copy, caption, 64);
  EXPECT_EQ(Utf8(caption), Utf8(L"UPDATE中です・・・"));
  ASSERT_TRUE(PressCloseBox(copy));
  ASSERT_TRUE(Thaw(program_));
  // A message box would keep the program from ending.
  ExpectExitCode1();
  EXPECT_EQ(Differences(before, TakeSnapshot(game_)), std::vector<std::string>{});
}

// The second file's source is held by another program, so that its copy
// fails after the checks before the copy: its box holds the run, and no
// further step starts meanwhile. Then the update ends with the game as it
// was.
TEST_F(CopyTest, OpenFailureBoxStartsNoSecondStep) {
  WriteSettings({L"[SYSTEM]", L"a.dat", L"blocked.dat", L"b.dat"});
  PutSource(L"a.dat", "A");
  PutSource(L"blocked.dat", "new");
  PutSource(L"b.dat", "B");
  WriteRecord(game_);
  const Snapshot before = TakeSnapshot(game_);
  FileHolder holder;
  ASSERT_TRUE(holder.Hold(Source(L"blocked.dat")));
  StartUpdate();
  MessageBoxView box = AwaitMessage();
  HWND copy = FindWindowOf(program_.pid, Kind::kCopy);
  ASSERT_TRUE(copy);
  const std::wstring status = StatusText(Source(L"blocked.dat"), Dest(L"blocked.dat"));
  EXPECT_EQ(Utf8(ItemText(copy, 1009)), Utf8(status));
  EXPECT_TRUE(Exists(Staged(L"a.dat")));
  // Dozens of timer ticks pass while the box stays open, and a posted step
  // may wait among them.
  bool moved_on =
      WaitUntil([&] { return Exists(Staged(L"b.dat")) || ItemText(copy, 1009) != status; }, 800);
  EXPECT_FALSE(moved_on) << "a second step ran while the failure box was open";
  EXPECT_EQ(Utf8(box.text), Utf8(CopyFailedText(Source(L"blocked.dat"), Dest(L"blocked.dat"))));
  EXPECT_EQ(box.owner, copy);
  Dismiss(box);
  ExpectExitCode1();
  EXPECT_TRUE(holder.Release());
  EXPECT_EQ(Differences(before, TakeSnapshot(game_)), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
