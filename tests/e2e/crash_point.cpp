// Linked into update_crash.exe only, a test build of update.exe. With
// UPDATE_CRASH_AFTER=k the program ends, as if killed, right after the
// commit's k-th rename of a game file, or once its journal is on the disk
// and before the first rename (k = 0). With UPDATE_PAUSE_AT=k and
// UPDATE_PAUSE_UNTIL=PATH it waits there instead until PATH exists (a
// minute at most), so that a test can act at that very point.
#include <stdlib.h>
#include <windows.h>

#include "commit/commit_ops.h"

namespace {

int crash_after = -1;
int pause_at = -1;
wchar_t pause_until[1024];

int Number(const wchar_t* name) {
  wchar_t value[32];
  DWORD n = GetEnvironmentVariableW(name, value, 32);
  return n == 0 || n >= 32 ? -1 : _wtoi(value);
}

void AtRename(int renames) {
  if (renames == crash_after) TerminateProcess(GetCurrentProcess(), 9);
  if (renames != pause_at) return;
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
    if (crash_after >= 0 || pause_at >= 0) commit_rename_hook = AtRename;
  }
} crash_point;

}  // namespace
