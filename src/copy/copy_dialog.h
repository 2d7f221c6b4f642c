// The dialog FILECOPY: stages the selected files beside the game, then
// commits them all at once, in steps of about 20 ms between which the
// dialog answers. proceed is 1 only when the game holds the new release.
#pragma once

#include <stdint.h>
#include <windows.h>

// The entries the copy selects from the file list: types 0 to 7.
constexpr uint32_t kCopyMask = 0xFF;

INT_PTR CALLBACK CopyDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
