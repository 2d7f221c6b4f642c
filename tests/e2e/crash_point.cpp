// Linked into update_crash.exe only: the program ends, as if killed, right
// after the commit's k-th rename of a game file (UPDATE_CRASH_AFTER=k), or
// once its journal is on the disk and before the first rename (k = 0).
#include <stdlib.h>
#include <windows.h>

#include "commit/commit_ops.h"

namespace {

int crash_after = -1;

void CrashAt(int renames) {
  if (renames == crash_after) TerminateProcess(GetCurrentProcess(), 9);
}

struct CrashPoint {
  CrashPoint() {
    wchar_t value[32];
    DWORD n = GetEnvironmentVariableW(L"UPDATE_CRASH_AFTER", value, 32);
    if (n == 0 || n >= 32) return;
    crash_after = _wtoi(value);
    commit_rename_hook = CrashAt;
  }
} crash_point;

}  // namespace
