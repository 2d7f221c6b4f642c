// The dialog FILECOPY: stages the selected files beside the game, then
// commits them all at once, in steps of about 20 ms between which the
// dialog answers. proceed is 1 only when the game holds the new release.
#pragma once

#include <windows.h>

INT_PTR CALLBACK CopyDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
