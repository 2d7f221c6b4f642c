// The copy dialog's progress bar, over the bytes of the whole update.
#pragma once

#include <windows.h>

// Position of done bytes of total on a bar whose range is 0 to
// ProgressEnd(total): both fit the bar's signed 32-bit range.
int ProgressEnd(unsigned long long total);
int ProgressPosition(unsigned long long done, unsigned long long total);

// Planning at dialog start: forget the last plan, then one call per part of
// the copy in the order they are done, with its size (0 when unreadable):
// the payloads to prove, then the selected entries in list order.
void ClearProgressPlan();
void PlanEntry(unsigned long long size);
// Sets the bar's range to the plan and its position to 0.
void StartProgress(HWND dialog);

// copied bytes of the part in progress (the next one not yet done).
void ShowEntryProgress(HWND dialog, unsigned long long copied);
// The part in progress counts as done, whether it was copied or not.
void FinishEntryProgress(HWND dialog);
// The end of the list: the bar is full.
void FillProgress(HWND dialog);
