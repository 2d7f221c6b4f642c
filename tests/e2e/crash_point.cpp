// Linked into update_crash.exe only, a test build of update.exe. With
// UPDATE_CRASH_AFTER=k the program ends, as if killed, right after the
// commit's k-th rename of a game file, or once its journal is on the disk
// and before the first rename (k = 0). With UPDATE_PAUSE_AT=k and
// UPDATE_PAUSE_UNTIL=PATH it waits there instead until PATH exists (a
// minute at most), so that a test can act at that very point. With
// UPDATE_COMMIT_TIMES=PATH it writes to PATH, once the journal is removed,
// the performance counter's frequency and its counts when the journal was on
// the disk and when it was gone, for the benchmarks.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "commit/commit_ops.h"

namespace {

int crash_after = -1;
int pause_at = -1;
wchar_t pause_until[1024];
wchar_t times_path[1024];
LARGE_INTEGER journal_on_disk;

void WriteCommitTimes() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  // The journal of this commit, not one a recovery found: that has no start.
  if (journal_on_disk.QuadPart == 0) return;
  char text[128];
  int length = snprintf(text, sizeof text, "frequency %lld\njournal %lld\nover %lld\n",
                        frequency.QuadPart, journal_on_disk.QuadPart, now.QuadPart);
  HANDLE file = CreateFileW(times_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(file, text, static_cast<DWORD>(length), &wrote, nullptr);
  CloseHandle(file);
}

int Number(const wchar_t* name) {
  wchar_t value[32];
  DWORD n = GetEnvironmentVariableW(name, value, 32);
  return n == 0 || n >= 32 ? -1 : _wtoi(value);
}

void AtRename(int renames) {
  if (times_path[0] != L'\0' && renames == 0) QueryPerformanceCounter(&journal_on_disk);
  if (times_path[0] != L'\0' && renames == -1) WriteCommitTimes();
  // -1 is also "unset": without these checks the times, or a pause, would
  // end or hold the process once the journal is gone.
  if (crash_after >= 0 && renames == crash_after) TerminateProcess(GetCurrentProcess(), 9);
  if (pause_at < 0 || renames != pause_at) return;
  for (int waited = 0; waited < 60000; waited += 10) {
    if (GetFileAttributesW(pause_until) != INVALID_FILE_ATTRIBUTES) return;
    Sleep(10);
  }
}

struct CrashPoint {
  CrashPoint() {
    crash_after = Number(L"UPDATE_CRASH_AFTER");
    DWORD n = GetEnvironmentVariableW(L"UPDATE_PAUSE_UNTIL", pause_until, 1024);
    if (n > 0 && n < 1024) pause_at = Number(L"UPDATE_PAUSE_AT");
    n = GetEnvironmentVariableW(L"UPDATE_COMMIT_TIMES", times_path, 1024);
    if (n == 0 || n >= 1024) times_path[0] = L'\0';
    if (crash_after >= 0 || pause_at >= 0 || times_path[0] != L'\0') {
      commit_rename_hook = AtRename;
    }
  }
} crash_point;

}  // namespace
