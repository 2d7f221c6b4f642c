/*
 * Supports end-to-end cases that drive update.exe as a separate process. File and registry helpers
 * build a fresh medium folder and game folder under C:\e2e, plus an install record under
 * HKEY_CURRENT_USER. UpdateRun then launches the program, waits for its dialogs and message boxes,
 * and checks their texts against the strings built here. SetUp derives every path and the registry
 * key name from the current test's name, so WriteSettings, PutSource and the record helpers only
 * work after it. A case usually writes settings, sources and the record, then calls StartUpdate or
 * Launch, reads message boxes and ends with ExpectExitCode1 or ExpectCompletion. TearDown stops a
 * program that is still running.
 */
#include "scenario.h"

#include <fstream>
#include <sstream>

namespace e2e {

// The tests compare these texts whole after Utf8, so every character must match the program's,
// including the full-width letters.
const wchar_t kCaptionFailed[] = L"ＵＰＤＡＴＥの失敗";
const wchar_t kTextComplete[] = L"ＵＰＤＡＴＥが完了しました。";
const wchar_t kTextFolderMissing[] = L"フォルダがありません。";
const wchar_t kTextNotAFolder[] =
    L"フォルダ名と同じファイルが存在します。このフォルダ名は使えません。";
const wchar_t kCaptionFolderName[] = L"フォルダ名の失敗";
const wchar_t kCaptionCopyFailed[] = L"ファイルコピー失敗";

std::wstring NotInstalledText(const std::wstring& title_old) {
  return title_old + L"がインストールされていません";
}

std::wstring UpdateCaption(const std::wstring& title) {
  return title + L"のＵＰＤＡＴＥ";
}

// The count is written in plain decimal with no grouping, between the fixed opening and closing
// parts.
std::wstring IncompleteText(int count) {
  return L"ＵＰＤＡＴＥは終了しましたが、" + std::to_wstring(count) +
         L"個のファイルをコピーできませんでした。";
}

std::wstring CopyFailedText(const std::wstring& source, const std::wstring& dest) {
  return source + L" -> " + dest + L"のファイルコピーができません。";
}

std::wstring StatusText(const std::wstring& source, const std::wstring& dest) {
  // Two lines, each ending in a newline. The separators after the labels are full-width spaces,
  // not ASCII ones.
  return L"インストール元　" + source + L"\nインストール先　" + dest + L"\n";
}

const wchar_t kTempSuffix[] = L".~update-part";
const wchar_t kStageFolder[] = L"~update-stage";

// Creates each parent first by recursing on the part before the last backslash. The cut > 2 test
// stops at the drive: for "C:\e2e" the cut is 2, so C:\e2e is created without recursing to C:.
// Failures of parents are ignored; only the last folder's result counts, and an existing folder
// counts as success.
bool MakeFolders(const std::wstring& path) {
  size_t cut = path.find_last_of(L'\\');
  if (cut != std::wstring::npos && cut > 2) MakeFolders(path.substr(0, cut));
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// CREATE_ALWAYS replaces any existing file, and no sharing is allowed while it is open. Success
// needs one WriteFile call that wrote every byte.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok;
}

// Reads in 4 KiB pieces until ReadFile reports zero bytes at end of file or fails. A true result
// means only that the file could be opened.
bool ReadBytes(const std::wstring& path, std::string* bytes) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes->append(buffer, got);
  CloseHandle(file);
  return true;
}

// True for files and folders alike, since only the attributes are queried.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD Attributes(const std::wstring& path) {
  return GetFileAttributesW(path.c_str());
}

// Empties and removes path depth first. Each child's attributes are reset to normal before it is
// deleted, so read-only entries go too. Every failure is ignored; for a missing path only
// RemoveDirectoryW is tried.
void DeleteTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Skips the entries for the folder itself and its parent, which would otherwise recurse
      // without end.
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// Joins the two 32-bit halves, e.g. high 1 and low 16 give 4294967312. Both an empty file and one
// that cannot be queried give 0.
uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Returns "" unless exactly count bytes came back from offset, so a range that reaches past the
// end of the file also gives "".
std::string ReadAt(const std::wstring& path, uint64_t offset, size_t count) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes(count, '\0');
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD got = 0;
  bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
            ReadFile(file, &bytes[0], static_cast<DWORD>(count), &got, nullptr) && got == count;
  CloseHandle(file);
  return ok ? bytes : "";
}

// For example, Stamp(3) is "<MiB 3>".
std::string Stamp(uint64_t mib) {
  return "<MiB " + std::to_string(mib) + ">";
}

// One 1 MiB block is filled once with pseudo-random bytes, each the top byte of a linear
// congruential state. It is then written megabytes times, with the block's start overwritten by
// that MiB's stamp before each write.
bool WriteStampedFile(const std::wstring& path, uint64_t megabytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string block(1 << 20, '\0');
  uint32_t state = 2166136261u;
  for (char& c : block) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  bool ok = true;
  for (uint64_t mib = 0; ok && mib < megabytes; ++mib) {
    std::string stamp = Stamp(mib);
    // The replacement is as long as the range it replaces, so the block keeps its size. Stamps
    // only grow as mib rises, so each one fully covers the one before, and the spaces part it from
    // the random bytes.
    block.replace(0, stamp.size() + 8, stamp + std::string(8, ' '));
    DWORD put = 0;
    ok = WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &put, nullptr) &&
         put == block.size();
  }
  CloseHandle(file);
  return ok;
}

// UPDATE_EXE wins when it is set and fits the buffer. A return of 1024 or more means the buffer
// was too small, and the value is then ignored.
std::wstring UpdateExePath() {
  wchar_t value[1024];
  DWORD size = GetEnvironmentVariableW(L"UPDATE_EXE", value, 1024);
  if (size > 0 && size < 1024) return value;
#ifdef UPDATE_EXE_UNIX
  // Wine maps the Unix root to drive Z:.
  std::string unix_path = UPDATE_EXE_UNIX;
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
#else
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder = self;
  // Otherwise update.exe is looked for beside the test executable.
  return folder.substr(0, folder.find_last_of(L'\\')) + L"\\update.exe";
#endif
}

void UpdateRun::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterized test names contain slashes, which would nest folders, so they become underscores
  // before the name is widened byte by byte.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  name_.assign(name.begin(), name.end());
  root_ = L"C:\\e2e\\" + name_;
  medium_ = root_ + L"\\medium";
  game_ = root_ + L"\\game";
  reg_t_ = L"e2e_" + name_;
  // Leftovers of an earlier run and the record key are removed first, so each case starts with an
  // empty medium, an empty game folder and no install record.
  DeleteTree(root_);
  ASSERT_TRUE(MakeFolders(medium_ + L"\\GAME"));
  ASSERT_TRUE(MakeFolders(game_));
  DeleteRecord();
  // Checked last. A missing program is a fatal failure in SetUp, and gtest then skips the test
  // body.
  ASSERT_TRUE(Exists(UpdateExePath())) << "update.exe not found: " << Utf8(UpdateExePath());
}

void UpdateRun::TearDown() {
  // A program still running means the case left a window unanswered. That is reported with its
  // windows before the process is stopped.
  if (IsRunning(program_)) {
    ADD_FAILURE() << "update.exe still running at the end of the test; its windows:\n"
                  << DescribeWindows(program_.pid);
  }
  Stop(&program_);
}

// The file is CRLF text converted with ToCp932 and written to the medium as update.ini. The titles
// are quoted; the key name is not.
void UpdateRun::WriteSettings(const std::vector<std::wstring>& file_lines) {
  std::wstring text = L"# settings of an end-to-end case\r\n";
  text += L"#TITLE \"" + title_ + L"\"\r\n";
  text += L"#TITLE_OLD \"" + title_old_ + L"\"\r\n";
  text += L"#REG_T " + reg_t_ + L"\r\n";
  text += L"#INSTALL_LST\r\n[SYSTEM]\r\n[DATA]\r\n##\r\n#FILE\r\n";
  for (const std::wstring& line : file_lines) text += line + L"\r\n";
  text += L"##\r\n";
  ASSERT_TRUE(WriteBytes(medium_ + L"\\update.ini", ToCp932(text)));
}

void UpdateRun::PutSource(const std::wstring& entry, const std::string& bytes) {
  std::wstring path = Source(entry);
  // Parent folders are created first, so entries may contain subfolders such as lead\l100.dat.
  ASSERT_TRUE(MakeFolders(path.substr(0, path.find_last_of(L'\\'))));
  ASSERT_TRUE(WriteBytes(path, bytes)) << Utf8(path);
}

std::wstring UpdateRun::Source(const std::wstring& entry) const {
  return medium_ + L"\\GAME\\" + entry;
}

std::wstring UpdateRun::Dest(const std::wstring& entry) const {
  return game_ + L"\\" + entry;
}

std::wstring UpdateRun::Stage() const {
  return game_ + L"\\" + kStageFolder;
}

// For example, Staged(L"a.dat") is the game folder followed by \~update-stage\new\a.dat.
std::wstring UpdateRun::Staged(const std::wstring& entry) const {
  return Stage() + L"\\new\\" + entry;
}

std::wstring UpdateRun::RecordKey() const {
  return L"Software\\CORVID LAMP\\" + reg_t_;
}

void UpdateRun::WriteRecord(const std::wstring& game_path) {
  // The size counts the terminating null, as REG_SZ data expects: a 10-character path gives 22
  // bytes.
  WriteRecordValue(L"GAMEPATH", REG_SZ, game_path.c_str(),
                   static_cast<DWORD>((game_path.size() + 1) * sizeof(wchar_t)));
}

void UpdateRun::WriteRecordValue(const std::wstring& name, DWORD type, const void* data,
                                 DWORD size) {
  HKEY key = nullptr;
  // ASSERT_EQ in a void helper returns only from this helper, and the caller goes on after a fatal
  // failure unless it checks for one.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RecordKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  LONG result = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  // The key is closed before the result is asserted, so a failed set does not leave the handle
  // open.
  RegCloseKey(key);
  ASSERT_EQ(result, ERROR_SUCCESS);
}

void UpdateRun::DeleteRecord() {
  // Errors are ignored, including a key that does not exist.
  RegDeleteTreeW(HKEY_CURRENT_USER, RecordKey().c_str());
}

// By the code, false comes only when the key cannot be opened. A missing GAMEPATH value leaves
// game_path empty and still returns true.
bool UpdateRun::ReadRecord(std::wstring* game_path, DWORD* value_count) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, RecordKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, value_count, nullptr,
                   nullptr, nullptr, nullptr);
  wchar_t data[1024] = L"";
  // One wchar_t is held back so the zero-filled buffer still ends in a null when the stored string
  // lacks a terminator.
  DWORD size = sizeof data - sizeof(wchar_t);
  LONG result =
      RegQueryValueExW(key, L"GAMEPATH", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  game_path->clear();
  if (result == ERROR_SUCCESS) game_path->assign(data);
  return true;
}

void UpdateRun::Launch() {
  ASSERT_TRUE(Start(UpdateExePath(), medium_, &program_))
      << "CreateProcessW failed: " << GetLastError();
}

// A missing UPDATE dialog adds a non-fatal failure and returns nullptr after kWaitMs, leaving the
// caller to decide whether to stop.
HWND UpdateRun::AwaitUpdate() {
  HWND dialog = WaitWindow(program_.pid, Kind::kUpdate, kWaitMs);
  if (!dialog) {
    ADD_FAILURE() << "no UPDATE dialog; windows:\n" << DescribeWindows(program_.pid);
  }
  return dialog;
}

MessageBoxView UpdateRun::AwaitMessage() {
  MessageBoxView box;
  if (!WaitMessageBox(program_.pid, kWaitMs, &box)) {
    ADD_FAILURE() << "no message box; windows:\n" << DescribeWindows(program_.pid);
  }
  return box;
}

void UpdateRun::Dismiss(const MessageBoxView& box) {
  // Each assertion ends only this helper: a null window stops it before OK is pressed.
  ASSERT_TRUE(box.window);
  ASSERT_TRUE(PressOk(box.window));
  ASSERT_TRUE(WaitGone(box.window, kWaitMs));
}

void UpdateRun::ExpectExitCode1() {
  DWORD code = 0;
  // On a timeout the exit code is not checked, and the process is left for TearDown to stop.
  if (!WaitExit(program_, kWaitMs, &code)) {
    ADD_FAILURE() << "update.exe did not end; windows:\n" << DescribeWindows(program_.pid);
    return;
  }
  EXPECT_EQ(code, 1u);
}

void UpdateRun::StartUpdate() {
  Launch();
  HWND dialog = AwaitUpdate();
  ASSERT_TRUE(dialog);
  // IDOK is posted, not sent, so this returns without waiting for the dialog to handle it.
  ASSERT_TRUE(PostCommand(dialog, IDOK));
}

HWND UpdateRun::StartAndFreezeAmidCopy(const std::function<bool()>& started,
                                       const std::function<bool()>& early,
                                       const std::function<void()>& reset) {
  // Each attempt misses only when the test is held up for the whole copy.
  constexpr int kAttempts = 3;
  // Each attempt launches a fresh process. From the second on, the previous one is stopped and
  // reset() undoes what it left behind.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) {
      Stop(&program_);
      reset();
    }
    StartUpdate();
    HWND copy = WaitWindow(program_.pid, Kind::kCopy, kWaitMs);
    if (!copy) {
      ADD_FAILURE() << "no FILECOPY dialog; windows:\n" << DescribeWindows(program_.pid);
      return nullptr;
    }
    // If the copy never starts or the process cannot be frozen, the method returns at once without
    // retrying; only a run that got too far is retried.
    if (!WaitUntil(started, kWaitMs, 2)) {
      ADD_FAILURE() << "the copy did not start; windows:\n" << DescribeWindows(program_.pid);
      return nullptr;
    }
    if (!Freeze(program_)) {
      ADD_FAILURE() << "update.exe could not be frozen";
      return nullptr;
    }
    // early() is checked only while the process is frozen, so its answer holds until Thaw. A false
    // answer thaws the run and starts another attempt.
    if (early()) return copy;
    Thaw(program_);
  }
  // After three runs that each got too far, the case fails outright rather than passing without
  // its premise.
  ADD_FAILURE() << "premise not met: the copy was never caught amid its files in " << kAttempts
                << " runs; the case proves nothing";
  return nullptr;
}

std::wstring UpdateRun::LeadEntry(int i) {
  // For example, LeadEntry(0) is lead\l100.dat and LeadEntry(119) is lead\l219.dat. Adding 100
  // keeps every number three digits long.
  return L"lead\\l" + std::to_wstring(100 + i) + L".dat";
}

void UpdateRun::WriteSettingsAfterLead(const std::vector<std::wstring>& lines) {
  // The list opens with a [SYSTEM] line, then every lead entry, whose source is written with
  // distinct contents. The case's own lines are appended after them.
  std::vector<std::wstring> all = {L"[SYSTEM]"};
  for (int i = 0; i < kLeadFiles; ++i) {
    all.push_back(LeadEntry(i));
    PutSource(LeadEntry(i), "lead " + std::to_string(i));
  }
  all.insert(all.end(), lines.begin(), lines.end());
  WriteSettings(all);
}

HWND UpdateRun::FreezeBefore(const std::wstring& entry, const std::function<void()>& restore) {
  // The copy counts as started once the first lead file is staged. It is still early while entry
  // is unstaged and the stage holds no journal. The reset deletes the whole stage before restore
  // runs.
  const std::wstring first = Staged(LeadEntry(0));
  const std::wstring journal = Stage() + L"\\journal";
  // The lambdas capture locals by reference, which holds because StartAndFreezeAmidCopy calls them
  // only before it returns.
  return StartAndFreezeAmidCopy(
      [&] { return Exists(first); },
      [&] { return Exists(first) && !Exists(Staged(entry)) && !Exists(journal); },
      [&] {
        DeleteTree(Stage());
        restore();
      });
}

void UpdateRun::PickInBrowser(HWND dialog, const std::wstring& folder) {
  ASSERT_TRUE(PostCommand(dialog, 1000));
  HWND browser = WaitWindow(program_.pid, Kind::kBrowser, kWaitMs);
  ASSERT_TRUE(browser) << DescribeWindows(program_.pid);
  // The status line follows the selection with its full path.
  ASSERT_TRUE(BrowserSelectUntilShown(browser, folder, kWaitMs)) << DescribeWindows(program_.pid);
  ASSERT_TRUE(PressOk(browser));
  // The helper returns only after the browser window is gone.
  ASSERT_TRUE(WaitGone(browser, kWaitMs));
}

// The completion box must carry kTextComplete and the caption built from title_, and must have no
// owner window. After it is dismissed, the program must end with exit code 1.
void UpdateRun::ExpectCompletion() {
  MessageBoxView box = AwaitMessage();
  EXPECT_EQ(Utf8(box.text), Utf8(kTextComplete));
  EXPECT_EQ(Utf8(box.caption), Utf8(UpdateCaption(title_)));
  EXPECT_EQ(box.owner, nullptr);
  Dismiss(box);
  ExpectExitCode1();
}

}  // namespace e2e
