// Runs one update on a medium as a user would, up to the box that ends it,
// and requires that box:
//   run_to_box.exe [--at-start | --pick FOLDER] [--owned] [--answers-while FILE]
//                  [--moves-while-proving STAGE] UPDATE_EXE MEDIUM_DIR CAPTION TEXT
//   run_to_box.exe --close-while FILE UPDATE_EXE MEDIUM_DIR
// Starts UPDATE_EXE in MEDIUM_DIR, presses 開始 in the UPDATE dialog with the
// recorded game folder, and expects the first message box to say TEXT (in
// which "\n" stands for a line break) under CAPTION, then exit code 1.
// With --at-start the box comes before the UPDATE dialog. With --pick the
// player first picks FOLDER with フォルダ変更 in the folder browser.
// With --owned the box is one of the copy dialog's own (a failure during
// the staging). With --answers-while the copy dialog is sent WM_NULL over
// and over while FILE exists (a file being built in the staging), and must
// answer each within a loose bound. With --moves-while-proving the copy
// dialog's bar must move before the staging folder STAGE is made, while the
// payloads are proven; the bar's range is printed.
// With --close-while the close box of the copy dialog is pressed while FILE
// exists and the bar is short of its end, and the run must end without a
// box, exit code 1.
// Any other box fails the run, and is pressed so that the program ends.
#include <cstdio>
#include <string>

#include "driver.h"
#include "res/resource.h"

namespace {

constexpr DWORD kWaitMs = 60000;
// Hashing and copying a game: a bound on failure, not on the pace.
constexpr DWORD kRunWaitMs = 600000;
// Loose bounds: they catch a build that blocks the dialog, not a slow one.
// A flush on a disk that other programs write to can hold one answer.
constexpr double kSlowAnswerMs = 250;
constexpr int kLateAnswersAllowed = 2;
constexpr double kLatestAnswerMs = 2000;
// Fewer answers than this while the file was being built: it was not
// caught in the middle, and the case proves nothing.
constexpr int kLeastAnswers = 5;

[[noreturn]] void Fail(const std::string& why, e2e::Program* program) {
  std::printf("run_to_box: FAILED: %s\n%s", why.c_str(),
              e2e::DescribeWindows(program->pid).c_str());
  std::fflush(stdout);
  e2e::Stop(program);
  std::exit(1);
}

std::wstring Unescape(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
      out += L'\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// フォルダ変更, then FOLDER chosen in the browser and OK, as a player picks it.
void PickFolder(HWND dialog, const std::wstring& folder, e2e::Program* program) {
  e2e::PostCommand(dialog, IDC_BROWSE);
  HWND browser = e2e::WaitWindow(program->pid, e2e::Kind::kBrowser, kWaitMs);
  if (!browser) Fail("no folder browser", program);
  if (!e2e::BrowserSelectUntilShown(browser, folder, kWaitMs))
    Fail("cannot pick the folder", program);
  e2e::PressOk(browser);
  if (!e2e::WaitGone(browser, kWaitMs)) Fail("the folder browser stayed", program);
  if (e2e::ItemText(dialog, IDC_FOLDER_EDIT) != folder) Fail("the pick is not shown", program);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The copy dialog answers while file exists; the samples end when it is
// gone or a box is up.
void TimeAnswersWhile(const std::wstring& file, e2e::Program* program) {
  HWND copy = nullptr;
  bool seen = e2e::WaitUntil(
      [&] {
        if (e2e::FindWindowOf(program->pid, e2e::Kind::kMessage)) return true;
        copy = e2e::FindWindowOf(program->pid, e2e::Kind::kCopy);
        return copy != nullptr && Exists(file);
      },
      kRunWaitMs, 1);
  if (!seen || copy == nullptr) Fail("the file was never under way", program);
  int answers = 0;
  int late = 0;
  double worst = 0;
  while (Exists(file) && !e2e::FindWindowOf(program->pid, e2e::Kind::kMessage)) {
    double ms = 0;
    if (!e2e::TimeAnswer(copy, 5000, &ms)) break;
    ++answers;
    late += ms > kSlowAnswerMs ? 1 : 0;
    worst = ms > worst ? ms : worst;
  }
  std::printf("run_to_box: %d answers while the file was built, worst %.1f ms\n", answers, worst);
  if (answers < kLeastAnswers) Fail("too few answers: the file was not caught under way", program);
  if (late > kLateAnswersAllowed || worst > kLatestAnswerMs) {
    Fail("the copy dialog did not answer while the file was built", program);
  }
}

// The bar moves while the payloads are proven: seen at a position above 0
// before the staging folder was made. The bar is read first, so a staging
// that came in between fails the check rather than passing it.
void MovesWhileProving(const std::wstring& stage, e2e::Program* program) {
  int position = 0;
  int end = 0;
  bool moved = false;
  e2e::WaitUntil(
      [&] {
        if (e2e::FindWindowOf(program->pid, e2e::Kind::kMessage)) return true;
        HWND copy = e2e::FindWindowOf(program->pid, e2e::Kind::kCopy);
        if (copy == nullptr || !e2e::ReadProgress(copy, &position, &end)) return Exists(stage);
        moved = position > 0 && !Exists(stage);
        return moved || Exists(stage);
      },
      kRunWaitMs, 1);
  if (!moved) Fail("the bar did not move while the payloads were proven", program);
  std::printf("run_to_box: the bar at %d of %d while the payloads were proven\n", position, end);
}

// The close box, pressed while file is on its way: the program is frozen
// once the file is seen and the bar is short of its end, the file checked
// again, and the close posted before it goes on.
void CloseWhile(const std::wstring& file, e2e::Program* program) {
  HWND copy = nullptr;
  int position = 0;
  int end = 0;
  bool amid = e2e::WaitUntil(
      [&] {
        if (e2e::FindWindowOf(program->pid, e2e::Kind::kMessage)) return true;
        copy = e2e::FindWindowOf(program->pid, e2e::Kind::kCopy);
        return copy != nullptr && Exists(file) && e2e::ReadProgress(copy, &position, &end) &&
               position < end && e2e::Freeze(*program);
      },
      kRunWaitMs, 1);
  if (!amid || e2e::FindWindowOf(program->pid, e2e::Kind::kMessage)) {
    Fail("the file was never under way", program);
  }
  if (!Exists(file)) {
    e2e::Thaw(*program);
    Fail("the file was done before the close", program);
  }
  std::printf("run_to_box: closed at %d of %d while the file was built\n", position, end);
  if (!e2e::PressCloseBox(copy) || !e2e::Thaw(*program))
    Fail("cannot press the close box", program);
  DWORD code = 0;
  bool ended = e2e::WaitUntil(
      [&] {
        return e2e::FindWindowOf(program->pid, e2e::Kind::kMessage) ||
               e2e::WaitExit(*program, 0, &code);
      },
      kWaitMs);
  if (!ended) Fail("update.exe did not end after the close", program);
  e2e::MessageBoxView box;
  if (e2e::WaitMessageBox(program->pid, 0, &box)) {
    std::printf("run_to_box: %s: %s\n", e2e::Utf8(box.caption).c_str(),
                e2e::Utf8(box.text).c_str());
    e2e::PressOk(box.window);
    Fail("a box after the close", program);
  }
  e2e::Stop(program);
  if (code != 1) {
    std::printf("run_to_box: FAILED: exit code %lu after the close, not 1\n", code);
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool at_start = argc > 1 && std::wstring(argv[1]) == L"--at-start";
  if (at_start) {
    --argc;
    ++argv;
  }
  std::wstring pick;
  if (argc > 2 && std::wstring(argv[1]) == L"--pick") {
    pick = argv[2];
    argc -= 2;
    argv += 2;
  }
  bool owned = false;
  std::wstring answers_while;
  std::wstring moves_while_proving;
  std::wstring close_while;
  for (;;) {
    if (argc > 1 && std::wstring(argv[1]) == L"--owned") {
      owned = true;
      --argc;
      ++argv;
    } else if (argc > 2 && std::wstring(argv[1]) == L"--answers-while") {
      answers_while = argv[2];
      argc -= 2;
      argv += 2;
    } else if (argc > 2 && std::wstring(argv[1]) == L"--moves-while-proving") {
      moves_while_proving = argv[2];
      argc -= 2;
      argv += 2;
    } else if (argc > 2 && std::wstring(argv[1]) == L"--close-while") {
      close_while = argv[2];
      argc -= 2;
      argv += 2;
    } else {
      break;
    }
  }
  if (argc != (close_while.empty() ? 5 : 3)) {
    std::printf(
        "usage: run_to_box [--at-start | --pick FOLDER] [--owned] [--answers-while FILE] "
        "[--moves-while-proving STAGE] UPDATE_EXE MEDIUM_DIR CAPTION TEXT\n"
        "       run_to_box --close-while FILE UPDATE_EXE MEDIUM_DIR\n");
    return 2;
  }
  const std::wstring caption = close_while.empty() ? argv[3] : L"";
  const std::wstring text = close_while.empty() ? Unescape(argv[4]) : L"";
  e2e::Program program;
  if (!e2e::Start(argv[1], argv[2], &program)) Fail("update.exe did not start", &program);
  if (!at_start) {
    HWND dialog = e2e::WaitWindow(program.pid, e2e::Kind::kUpdate, kWaitMs);
    if (!dialog) Fail("no UPDATE dialog", &program);
    if (!pick.empty()) PickFolder(dialog, pick, &program);
    e2e::PostCommand(dialog, IDOK);
  }
  if (!close_while.empty()) CloseWhile(close_while, &program);
  if (!moves_while_proving.empty()) MovesWhileProving(moves_while_proving, &program);
  if (!answers_while.empty()) TimeAnswersWhile(answers_while, &program);

  e2e::MessageBoxView box;
  if (at_start) {
    // The UPDATE dialog instead of the box: the medium was taken.
    HWND first = nullptr;
    e2e::WaitUntil(
        [&] {
          first = e2e::FindWindowOf(program.pid, e2e::Kind::kMessage);
          if (!first) first = e2e::FindWindowOf(program.pid, e2e::Kind::kUpdate);
          return first != nullptr;
        },
        kWaitMs);
    if (!first || e2e::KindOf(first) != e2e::Kind::kMessage) Fail("no box at start", &program);
  }
  if (!e2e::WaitMessageBox(program.pid, kRunWaitMs, &box)) Fail("no message box", &program);
  std::string said = e2e::Utf8(box.caption) + ": " + e2e::Utf8(box.text);
  std::printf("run_to_box: %s\n", said.c_str());
  if (box.text != text || box.caption != caption) {
    e2e::PressOk(box.window);
    Fail("expected " + e2e::Utf8(caption) + ": " + e2e::Utf8(text), &program);
  }
  // The box stands alone: no dialog of the run is left behind it.
  if (!owned && box.owner != nullptr) Fail("the box has an owner", &program);
  if (owned && box.owner == nullptr) Fail("the box has no owner", &program);
  e2e::PressOk(box.window);
  DWORD code = 0;
  if (!e2e::WaitExit(program, kWaitMs, &code)) Fail("update.exe did not end", &program);
  e2e::Stop(&program);
  if (code != 1) {
    std::printf("run_to_box: FAILED: exit code %lu, not 1\n", code);
    return 1;
  }
  return 0;
}
