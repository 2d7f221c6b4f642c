// The staged update and its commit, end to end, on media that update-pack
// packs from two released trees: a run that ends leaves exactly the old
// release or exactly the new one, and nothing of its own in the game folder;
// a run that is cut short (a kill, a crash inside the commit) is finished by
// the next run. Run by scripts/wine/run-commit.sh, which also provides
// update_crash.exe: the same program, ended or paused at a rename of the
// commit.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "copy/step_pace.h"
#include "file_holder.h"
#include "scenario.h"
#include "snapshot.h"

namespace e2e {
namespace {

// Wine maps the Unix root to drive Z:.
std::wstring FromUnix(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

// A program of the build: the variable's value when set, else where the
// build put it.
std::wstring BuiltProgram(const wchar_t* variable, const char* unix_path) {
  wchar_t value[1024];
  DWORD size = GetEnvironmentVariableW(variable, value, 1024);
  if (size > 0 && size < 1024) return value;
  return FromUnix(unix_path);
}

std::wstring CrashExe() {
  return BuiltProgram(L"UPDATE_CRASH_EXE", UPDATE_CRASH_EXE_UNIX);
}

std::wstring PackExe() {
  return BuiltProgram(L"UPDATE_PACK_EXE", UPDATE_PACK_EXE_UNIX);
}

// Entry (game-relative, '\') -> bytes.
using Tree = std::map<std::wstring, std::string>;

const wchar_t kAlreadyApplied[] = L"このＵＰＤＡＴＥはすでに適用されています。";
const wchar_t kMediumLost[] = L"ＵＰＤＡＴＥデータが読めなくなりました。";

// A player's files, which no release lists: every run keeps them.
const Tree kPlayerFiles = {{L"save\\save01.dat", "a player's save"}};

Tree Merged(const Tree& a, const Tree& b) {
  Tree merged = a;
  merged.insert(b.begin(), b.end());
  return merged;
}

// The small update of the crash cases: three files replaced, two added in
// a folder the old release lacks, one left as it was. Its commit renames
// eight times: each replaced file aside and its new one in, each added one in.
const Tree kSmallOld = {{L"game.exe", "game 1.00"},
                        {L"data\\a.dat", "a of 1.00"},
                        {L"data\\b.dat", "b of 1.00, a little longer"},
                        {L"readme.txt", "read me"}};
const Tree kSmallNew = {
    {L"game.exe", "game 1.01, rebuilt"},   {L"data\\a.dat", "a of 1.01"},
    {L"data\\b.dat", "b of 1.01"},         {L"readme.txt", "read me"},
    {L"movie\\op.dat", "opening of 1.01"}, {L"movie\\ed.dat", "ending of 1.01"}};
constexpr int kSmallRenames = 3 * 2 + 2;

// Several hundred changed files in folders, each with bytes of its own, so
// that staging takes a while and a mixed-up file shows. A new file is longer
// than its old one, so that its size alone tells which it is.
constexpr int kManyFiles = 300;

std::wstring ManyEntry(int i) {
  return L"d" + std::to_wstring(i % 6) + L"\\f" + std::to_wstring(1000 + i) + L".dat";
}

Tree ManyFiles(const std::string& version, size_t longer) {
  Tree tree;
  for (int i = 0; i < kManyFiles; ++i) {
    std::string bytes = version + " " + std::to_string(i) + " ";
    bytes.append(300 + (i * 53) % 3000 + longer, static_cast<char>('a' + i % 26));
    tree[ManyEntry(i)] = bytes;
  }
  return tree;
}

const Tree kManyOld = ManyFiles("1.00", 0);
const Tree kManyNew = ManyFiles("1.01", 16);

class CommitTest : public UpdateRun {
 protected:
  void TearDown() override {
    SetEnvironmentVariableW(L"UPDATE_CRASH_AFTER", nullptr);
    SetEnvironmentVariableW(L"UPDATE_PAUSE_AT", nullptr);
    SetEnvironmentVariableW(L"UPDATE_PAUSE_UNTIL", nullptr);
    UpdateRun::TearDown();
  }

  static void WriteTree(const std::wstring& folder, const Tree& tree) {
    ASSERT_TRUE(MakeFolders(folder));
    for (const auto& [entry, bytes] : tree) {
      std::wstring path = folder + L"\\" + entry;
      ASSERT_TRUE(MakeFolders(path.substr(0, path.find_last_of(L'\\'))));
      ASSERT_TRUE(WriteBytes(path, bytes)) << Utf8(path);
    }
  }

  // The medium that turns the release old_tree into new_tree, as the
  // publisher packs it: update-pack --old, with the version record.
  void Pack(const Tree& old_tree, const Tree& new_tree) {
    const std::wstring releases = root_ + L"\\releases";
    DeleteTree(releases);
    WriteTree(releases + L"\\1.00", old_tree);
    WriteTree(releases + L"\\1.01", new_tree);
    DeleteTree(medium_);
    const std::wstring output = root_ + L"\\pack.out";
    std::wstring command = L"\"" + PackExe() + L"\" --old \"" + releases + L"\\1.00\" \"" +
                           releases + L"\\1.01\" \"" + medium_ + L"\" --title " + title_ +
                           L" --title-old " + title_old_ + L" --reg-t " + reg_t_;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION info = {};
    BOOL started = CreateProcessW(PackExe().c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                                  nullptr, root_.c_str(), &startup, &info);
    CloseHandle(out);
    ASSERT_TRUE(started) << "update-pack.exe did not start: " << GetLastError();
    CloseHandle(info.hThread);
    DWORD code = 99;
    WaitForSingleObject(info.hProcess, kWaitMs);
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    std::string said;
    ReadBytes(output, &said);
    ASSERT_EQ(code, 0u) << "update-pack.exe: " << said;
    ASSERT_TRUE(Exists(medium_ + L"\\update.versions")) << said;
    WriteRecord(game_);
  }

  // The game folder holds exactly tree and the player's files.
  void Install(const Tree& tree) {
    DeleteTree(game_);
    WriteTree(game_, Merged(tree, kPlayerFiles));
  }

  std::wstring Journal() const { return Stage() + L"\\journal"; }

  // What the game folder holds, file by file and folder by folder, against
  // tree and the player's files: nothing missing, nothing else, every byte.
  void ExpectGameHolds(const Tree& tree) {
    std::map<std::wstring, std::string> expected;
    const std::string kFolder = "<folder>";
    for (const auto& [entry, bytes] : Merged(tree, kPlayerFiles)) {
      expected[entry] = bytes;
      for (size_t cut = entry.find(L'\\'); cut != std::wstring::npos;
           cut = entry.find(L'\\', cut + 1)) {
        expected[entry.substr(0, cut)] = kFolder;
      }
    }
    std::map<std::wstring, std::string> found;
    for (const auto& [path, state] : TakeSnapshot(game_)) {
      std::wstring relative = path.substr(game_.size() + 1);
      std::string bytes = kFolder;
      if (!state.folder && !ReadBytes(path, &bytes)) bytes = "<unreadable>";
      found[relative] = bytes;
    }
    for (const auto& [entry, bytes] : expected) {
      auto now = found.find(entry);
      if (now == found.end()) {
        ADD_FAILURE() << "missing from the game folder: " << Utf8(entry);
      } else if (now->second != bytes) {
        ADD_FAILURE() << Utf8(entry) << " holds \"" << now->second.substr(0, 40) << "\", not \""
                      << bytes.substr(0, 40) << "\"";
      }
    }
    for (const auto& [entry, bytes] : found) {
      if (expected.count(entry) == 0) ADD_FAILURE() << "left in the game folder: " << Utf8(entry);
    }
  }

  // The game folder as before, down to every file's time and attributes.
  // A file that another program holds cannot be read: held names it, and
  // its bytes are taken as they were when its size, time and attributes are.
  void ExpectUnchanged(const Snapshot& before, const std::wstring& skip = L"",
                       const std::wstring& held = L"") {
    Snapshot now = TakeSnapshot(game_, skip);
    auto held_now = now.find(held);
    auto held_before = before.find(held);
    if (!held.empty() && held_now != now.end() && held_before != before.end() &&
        !held_now->second.readable && held_now->second.size == held_before->second.size &&
        held_now->second.written == held_before->second.written &&
        held_now->second.attributes == held_before->second.attributes) {
      held_now->second = held_before->second;
    }
    for (const std::string& change : Differences(before, now))
      ADD_FAILURE() << "the game folder changed: " << change;
  }

  // update.exe once more, on what a cut run left: the update is finished.
  void ExpectNextRunFinds(const wchar_t* text) {
    StartUpdate();
    MessageBoxView box = AwaitMessage();
    EXPECT_EQ(Utf8(box.text), Utf8(text));
    EXPECT_EQ(Utf8(box.caption), Utf8(UpdateCaption(title_)));
    EXPECT_EQ(box.owner, nullptr);
    Dismiss(box);
    ExpectExitCode1();
  }

  // update_crash.exe instead of update.exe, 開始 pressed.
  void StartCrashBuild() {
    ASSERT_TRUE(Start(CrashExe(), medium_, &program_)) << "update_crash.exe: " << GetLastError();
    HWND dialog = AwaitUpdate();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(PostCommand(dialog, IDOK));
  }

  // Frozen amid the staging of the many files: some staged, the last ones
  // not yet, and the commit not begun. The list holds them in the order of
  // their names, as kManyNew does. A copy that writes the game's files as it
  // goes, as updaters before the staging did, is caught amid them too (each
  // new file has a size of its own), so that a case fails on it for what it
  // leaves, not for want of a moment to act. Each attempt starts from the
  // old release, and *before is what the game folder held when the last one
  // started.
  HWND FreezeAmidStaging(Snapshot* before) {
    Install(kManyOld);
    *before = TakeSnapshot(game_);
    std::vector<std::wstring> order;
    for (const auto& [entry, bytes] : kManyNew) order.push_back(entry);
    const std::wstring first = order.front();
    const std::wstring started = order[kManyFiles / 10];
    const std::wstring late = order[kManyFiles - 2];
    auto is_new = [&](const std::wstring& path, const std::wstring& entry) {
      return FileSize(path) == kManyNew.at(entry).size();
    };
    return StartAndFreezeAmidCopy(
        [&] { return is_new(Staged(started), started) || is_new(Dest(started), started); },
        [&] {
          bool staging = Exists(Staged(first)) && !Exists(Staged(late)) && !Exists(Journal());
          bool copying =
              !Exists(Stage()) && is_new(Dest(started), started) && !is_new(Dest(late), late);
          return staging || copying;
        },
        [&] {
          Install(kManyOld);
          *before = TakeSnapshot(game_);
        });
  }
};

// The baseline: a whole update leaves the new release, the player's save,
// and nothing of the update's own.
TEST_F(CommitTest, FullUpdateLeavesTheNewReleaseExactly) {
  Pack(kSmallOld, kSmallNew);
  Install(kSmallOld);
  StartUpdate();
  ExpectCompletion();
  ExpectGameHolds(kSmallNew);
}

// Ended right after each rename of the commit, and once its journal is on
// the disk before the first: the next run finishes the commit, finds the
// update applied and leaves the new release, never a mix. One rename more
// than the commit makes is never reached: that run completes, which shows
// that the cases cover every rename.
TEST_F(CommitTest, CrashAtEveryRenameOfTheCommitThenTheNextRunFinishesIt) {
  Pack(kSmallOld, kSmallNew);
  for (int k = 0; k <= kSmallRenames + 1; ++k) {
    SCOPED_TRACE("ended after rename " + std::to_string(k));
    Install(kSmallOld);
    ASSERT_TRUE(SetEnvironmentVariableW(L"UPDATE_CRASH_AFTER", std::to_wstring(k).c_str()));
    StartCrashBuild();
    SetEnvironmentVariableW(L"UPDATE_CRASH_AFTER", nullptr);
    if (k > kSmallRenames) {
      ExpectCompletion();
      ExpectGameHolds(kSmallNew);
      continue;
    }
    DWORD code = 0;
    ASSERT_TRUE(WaitExit(program_, kWaitMs, &code)) << DescribeWindows(program_.pid);
    ASSERT_EQ(code, 9u) << "update_crash.exe did not end at rename " << k;
    Stop(&program_);
    ASSERT_TRUE(Exists(Journal())) << "the commit's journal is not on the disk";
    ExpectNextRunFinds(kAlreadyApplied);
    ExpectGameHolds(kSmallNew);
  }
}

// Cut after the first file was moved aside and its new one moved in, with
// a file the commit has still to move held by another program: the next
// run cannot finish the commit, so it undoes it. The game is the old
// release again, and the files-in-use box says why the update cannot go on.
TEST_F(CommitTest, CrashThenAFileHeldMakesTheNextRunUndoTheCommit) {
  Pack(kSmallOld, kSmallNew);
  Install(kSmallOld);
  const Snapshot before = TakeSnapshot(game_);
  ASSERT_TRUE(SetEnvironmentVariableW(L"UPDATE_CRASH_AFTER", L"2"));
  StartCrashBuild();
  SetEnvironmentVariableW(L"UPDATE_CRASH_AFTER", nullptr);
  DWORD code = 0;
  ASSERT_TRUE(WaitExit(program_, kWaitMs, &code));
  ASSERT_EQ(code, 9u);
  Stop(&program_);
  ASSERT_TRUE(Exists(Journal()));
  // The journal lists the entries in the list's order, game.exe last.
  FileHolder holder;
  ASSERT_TRUE(holder.Hold(Dest(L"game.exe")));

  StartUpdate();
  MessageBoxView box = AwaitMessage();
  EXPECT_EQ(Utf8(box.text), Utf8(L"次のファイルが使用中のため更新できません。\ngame.exe\n"
                                 L"ゲームを終了してから「再試行」を押してください。"));
  EXPECT_EQ(Utf8(box.caption), Utf8(kCaptionFailed));
  ExpectUnchanged(before, L"", Dest(L"game.exe"));
  ASSERT_TRUE(PostCommand(box.window, IDCANCEL));
  ExpectExitCode1();
  EXPECT_TRUE(holder.Release());
  ExpectUnchanged(before);
}

// Another program takes a game file after the staging, as the commit
// starts (update_crash.exe waits there until told to go on). The commit
// undoes what it did and asks: the game is the old release meanwhile, and
// the staging waits for Retry.
class HeldAtCommitTest : public CommitTest {
 protected:
  void StartHeld() {
    Pack(kSmallOld, kSmallNew);
    Install(kSmallOld);
    before_ = TakeSnapshot(game_);
    const std::wstring go = root_ + L"\\go";
    ASSERT_TRUE(SetEnvironmentVariableW(L"UPDATE_PAUSE_AT", L"0"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"UPDATE_PAUSE_UNTIL", go.c_str()));
    StartCrashBuild();
    SetEnvironmentVariableW(L"UPDATE_PAUSE_AT", nullptr);
    SetEnvironmentVariableW(L"UPDATE_PAUSE_UNTIL", nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Exists(Journal()); }, kWaitMs))
        << "the commit did not start; windows:\n"
        << DescribeWindows(program_.pid);
    // Staged and planned, not one game file moved.
    ExpectUnchanged(before_, Stage());
    ASSERT_TRUE(holder_.Hold(Dest(L"data\\b.dat")));
    ASSERT_TRUE(WriteBytes(go, ""));

    box_ = AwaitMessage();
    EXPECT_EQ(Utf8(box_.text), Utf8(L"次のファイルが使用中のため更新できません。\ndata\\b.dat\n"
                                    L"ゲームを終了してから「再試行」を押してください。"));
    EXPECT_EQ(Utf8(box_.caption), Utf8(kCaptionFailed));
    EXPECT_TRUE(box_.owner != nullptr && KindOf(box_.owner) == Kind::kCopy) << "owned by FILECOPY";
    EXPECT_TRUE(GetDlgItem(box_.window, IDRETRY) != nullptr);
    EXPECT_TRUE(GetDlgItem(box_.window, IDCANCEL) != nullptr);
    // Undone while the box is up: the old release, the journal gone, the
    // staged files still there for Retry.
    ExpectUnchanged(before_, Stage(), Dest(L"data\\b.dat"));
    EXPECT_FALSE(Exists(Journal()));
    EXPECT_TRUE(Exists(Staged(L"movie\\op.dat")));
  }

  Snapshot before_;
  FileHolder holder_;
  MessageBoxView box_;
};

TEST_F(HeldAtCommitTest, CancelLeavesTheOldReleaseExactly) {
  ASSERT_NO_FATAL_FAILURE(StartHeld());
  ASSERT_TRUE(PostCommand(box_.window, IDCANCEL));
  // Silently: a further box would keep the program from ending.
  ExpectExitCode1();
  EXPECT_TRUE(holder_.Release()) << "the file was let go before the end";
  ExpectUnchanged(before_);
}

TEST_F(HeldAtCommitTest, RetryOnceLetGoLeavesTheNewReleaseExactly) {
  ASSERT_NO_FATAL_FAILURE(StartHeld());
  ASSERT_TRUE(holder_.Release());
  ASSERT_TRUE(PostCommand(box_.window, IDRETRY));
  ASSERT_TRUE(WaitGone(box_.window, kWaitMs));
  ExpectCompletion();
  ExpectGameHolds(kSmallNew);
}

// The close box amid the commit: update_crash.exe waits after its third
// rename (data\a.dat aside, its new one in, data\b.dat aside) until the
// close is queued. The wait uses up the step's time, so the close comes
// before the next step: the renames are undone, the run ends without a box,
// and the game is exactly as it was.
TEST_F(CommitTest, CloseBoxAmidTheCommitLeavesTheOldReleaseExactly) {
  Pack(kSmallOld, kSmallNew);
  Install(kSmallOld);
  const Snapshot before = TakeSnapshot(game_);
  const std::wstring go = root_ + L"\\go";
  ASSERT_TRUE(SetEnvironmentVariableW(L"UPDATE_PAUSE_AT", L"3"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"UPDATE_PAUSE_UNTIL", go.c_str()));
  StartCrashBuild();
  SetEnvironmentVariableW(L"UPDATE_PAUSE_AT", nullptr);
  SetEnvironmentVariableW(L"UPDATE_PAUSE_UNTIL", nullptr);
  const std::wstring aside = Stage() + L"\\old\\data\\b.dat";
  ASSERT_TRUE(WaitUntil([&] { return Exists(aside) && !Exists(Dest(L"data\\b.dat")); }, kWaitMs))
      << "the commit did not reach its third rename; windows:\n"
      << DescribeWindows(program_.pid);
  HWND copy = FindWindowOf(program_.pid, Kind::kCopy);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(PressCloseBox(copy));
  // The step began before its first rename: five times its budget later,
  // it ends with the line under way.
  Sleep(static_cast<DWORD>(5 * kStepBudgetMs));
  ASSERT_TRUE(WriteBytes(go, ""));
  // A message box would keep the program from ending.
  ExpectExitCode1();
  ExpectUnchanged(before);
}

// The close box amid the staging of several hundred files: the run ends
// without a box, and the game folder is as it was, down to each file's time.
TEST_F(CommitTest, CloseBoxAmidStagingLeavesTheOldReleaseExactly) {
  Pack(kManyOld, kManyNew);
  Snapshot before;
  HWND copy = FreezeAmidStaging(&before);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(PressCloseBox(copy));
  ASSERT_TRUE(Thaw(program_));
  ExpectExitCode1();
  ExpectUnchanged(before);
}

// The medium taken out amid the staging: one box, and the old release.
TEST_F(CommitTest, MediumPulledAmidStagingLeavesTheOldReleaseExactly) {
  Pack(kManyOld, kManyNew);
  Snapshot before;
  HWND copy = FreezeAmidStaging(&before);
  ASSERT_TRUE(copy);
  // As a disc taken out: the medium's folder is gone at once, whatever
  // file the frozen program holds open in it.
  const std::wstring source = medium_ + L"\\GAME";
  ASSERT_TRUE(MoveFileW(source.c_str(), (medium_ + L"\\pulled").c_str())) << GetLastError();
  ASSERT_FALSE(Exists(source));
  ASSERT_TRUE(Thaw(program_));
  MessageBoxView box = AwaitMessage();
  EXPECT_EQ(Utf8(box.text), Utf8(kMediumLost));
  EXPECT_EQ(Utf8(box.caption), Utf8(kCaptionFailed));
  EXPECT_TRUE(box.owner != nullptr && box.owner == copy) << "owned by FILECOPY";
  Dismiss(box);
  ExpectExitCode1();
  ExpectUnchanged(before);
}

// Killed amid the staging: the game is the old release, with the staging
// the kill left beside it; the next run removes that and updates.
TEST_F(CommitTest, KilledAmidStagingThenTheNextRunLeavesTheNewRelease) {
  Pack(kManyOld, kManyNew);
  Snapshot before;
  HWND copy = FreezeAmidStaging(&before);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(TerminateProcess(program_.process, 99));
  ASSERT_EQ(WaitForSingleObject(program_.process, kWaitMs), WAIT_OBJECT_0);
  Stop(&program_);
  EXPECT_TRUE(Exists(Stage())) << "premise: the kill left the staging";
  EXPECT_FALSE(Exists(Journal()));
  ExpectUnchanged(before, Stage());

  StartUpdate();
  ExpectCompletion();
  ExpectGameHolds(kManyNew);
}

}  // namespace
}  // namespace e2e
