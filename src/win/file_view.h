// Files mapped into memory whole: a patch reads the game's old file and
// writes the new one through their views.
#pragma once

#include <windows.h>

struct FileView {
  HANDLE file;
  HANDLE mapping;
  unsigned char* bytes;  // null for an empty file, which cannot be mapped
  size_t size;
};

// Maps an existing file for reading. Shared for reading, writing and
// deletion: the game may hold its own file open. False when it cannot be
// opened or mapped, or does not fit the address space.
bool OpenReadView(const wchar_t* path, FileView* view);

// Creates a new file of size bytes and maps it for writing. Shared for
// deletion only, so that the staging can be removed while it is open.
bool CreateWriteView(const wchar_t* path, unsigned long long size, FileView* view);

// Writes a written view's bytes and the file's own out to the disk.
bool FlushWriteView(const FileView& view);

// Hands size bytes of a written view from offset to the file, so that a
// flush of the file takes them along; a file view's pages otherwise reach
// the file only when Windows writes them back.
bool WriteBackView(const FileView& view, size_t offset, size_t size);

// Unmaps and closes whatever of the view is open; false when the file
// would not close.
bool CloseView(FileView* view);
