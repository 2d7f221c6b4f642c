/*
 * Wraps Windows file handles and mappings so that a whole file is seen as one byte range: either
 * an existing file mapped read-only, or a new file sized up front and mapped read-write. Each open
 * starts from ClearView, and each failure runs CloseView, so a FileView is left either open or
 * reset to an invalid handle, null pointers and size 0. Written bytes reach the disk through
 * WriteBackView and FlushWriteView before CloseView.
 */
#include "win/file_view.h"

#include <stdint.h>

static void ClearView(FileView* view) {
  view->file = INVALID_HANDLE_VALUE;
  view->mapping = nullptr;
  view->bytes = nullptr;
  view->size = 0;
}

// Maps the open file's first size bytes; an empty file has no view.
static bool MapView(FileView* view, DWORD protection, DWORD access, unsigned long long size) {
  // Checked before the narrowing cast below: on a 32-bit build, a file of 4 GiB or more cannot be
  // viewed whole.
  if (size > SIZE_MAX) return false;
  view->size = static_cast<size_t>(size);
  // CreateFileMappingW refuses a zero-length file, so an empty file keeps bytes null with size 0.
  if (size == 0) return true;
  // The size is split into the high and low 32-bit halves that the call takes; for example,
  // 0x100000010 gives 1 and 0x10.
  view->mapping =
      CreateFileMappingW(view->file, nullptr, protection, static_cast<DWORD>(size >> 32),
                         static_cast<DWORD>(size), nullptr);
  if (view->mapping == nullptr) return false;
  view->bytes = static_cast<unsigned char*>(MapViewOfFile(view->mapping, access, 0, 0, view->size));
  return view->bytes != nullptr;
}

bool OpenReadView(const wchar_t* path, FileView* view) {
  ClearView(view);
  view->file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size;
  if (view->file == INVALID_HANDLE_VALUE || !GetFileSizeEx(view->file, &size) ||
      size.QuadPart < 0 || !MapView(view, PAGE_READONLY, FILE_MAP_READ, size.QuadPart)) {
    CloseView(view);
    return false;
  }
  return true;
}

// The file gets its whole size before its first byte is written: a full
// disk fails here, not later as a fault in the middle of the view.
bool CreateWriteView(const wchar_t* path, unsigned long long size, FileView* view) {
  ClearView(view);
  view->file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (view->file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // The SIZE_MAX check comes first, so a size that cannot be mapped fails before SetEndOfFile
  // grows the file on disk.
  if (size > SIZE_MAX || !SetFilePointerEx(view->file, end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(view->file) || !MapView(view, PAGE_READWRITE, FILE_MAP_WRITE, size)) {
    CloseView(view);
    return false;
  }
  return true;
}

bool FlushWriteView(const FileView& view) {
  // An empty view has nothing mapped, so only the file's buffers are flushed.
  if (view.bytes != nullptr && !FlushViewOfFile(view.bytes, 0)) return false;
  return FlushFileBuffers(view.file) != 0;
}

bool WriteBackView(const FileView& view, size_t offset, size_t size) {
  // FlushViewOfFile treats a zero length as the rest of the mapping, so zero is answered without
  // calling it.
  return size == 0 || FlushViewOfFile(view.bytes + offset, size) != 0;
}

bool CloseView(FileView* view) {
  if (view->bytes != nullptr) UnmapViewOfFile(view->bytes);
  if (view->mapping != nullptr) CloseHandle(view->mapping);
  // A view without a file handle counts as closed.
  bool closed = view->file == INVALID_HANDLE_VALUE || CloseHandle(view->file);
  ClearView(view);
  return closed;
}
