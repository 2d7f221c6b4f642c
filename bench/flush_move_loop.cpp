// The yardstick for a durable copy of many files under Wine, as
// fsync_rename_loop is on Linux: what a Windows program may do at best when
// each file must be whole on the disk before it takes its name. Each file
// below SOURCE, in name order, is read, written into DEST under a temporary
// name with CreateFileW and WriteFile, flushed with FlushFileBuffers and
// renamed to its own name with MoveFileExW. Files in folders below SOURCE go
// to the same folders below DEST, made as they are first needed.
//
//   flush_move_loop SOURCE DEST
//
// Prints "ms <milliseconds>" and "files <count>" on success; anything else
// is an error. The time covers the copies only, not the listing before.
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr DWORD kChunk = 1 << 20;

double Now() {
  static LARGE_INTEGER frequency = {};
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Every file below root, as paths relative to it.
bool ListFiles(const std::wstring& root, const std::wstring& relative,
               std::vector<std::wstring>* names) {
  std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ok = ListFiles(root, path, names) && ok;
    } else {
      names->push_back(path);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return ok;
}

// dest\folder and every folder above it below dest.
bool MakeFolders(const std::wstring& dest, const std::wstring& folder) {
  for (size_t at = folder.find(L'\\');; at = folder.find(L'\\', at + 1)) {
    std::wstring path = dest + L"\\" + folder.substr(0, at);
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
    if (at == std::wstring::npos) return true;
  }
}

bool CopyBytes(HANDLE in, HANDLE out, std::vector<char>* buffer) {
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer->data(), kChunk, &got, nullptr)) return false;
    if (got == 0) return true;
    DWORD wrote = 0;
    if (!WriteFile(out, buffer->data(), got, &wrote, nullptr) || wrote != got) return false;
  }
}

bool ReplaceOne(const std::wstring& from, const std::wstring& to, std::vector<char>* buffer) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  std::wstring temp = to + L".~part";
  HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return false;
  }
  bool ok = CopyBytes(in, out, buffer);
  ok = FlushFileBuffers(out) && ok;
  ok = CloseHandle(out) && ok;
  CloseHandle(in);
  return ok && MoveFileExW(temp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: flush_move_loop SOURCE DEST\n");
    return 2;
  }
  std::wstring source = argv[1], dest = argv[2];
  std::vector<std::wstring> names;
  if (!ListFiles(source, L"", &names)) {
    fprintf(stderr, "flush_move_loop: cannot list %ls\n", argv[1]);
    return 2;
  }
  std::sort(names.begin(), names.end());
  std::vector<char> buffer(kChunk);
  double start = Now();
  std::wstring made;
  for (const std::wstring& name : names) {
    size_t slash = name.rfind(L'\\');
    std::wstring folder = slash == std::wstring::npos ? L"" : name.substr(0, slash);
    if (!folder.empty() && folder != made) {
      if (!MakeFolders(dest, folder)) {
        fprintf(stderr, "flush_move_loop: cannot make %ls\n", folder.c_str());
        return 2;
      }
      made = folder;
    }
    if (!ReplaceOne(source + L"\\" + name, dest + L"\\" + name, &buffer)) {
      fprintf(stderr, "flush_move_loop: cannot replace %ls (error %lu)\n", name.c_str(),
              static_cast<unsigned long>(GetLastError()));
      return 2;
    }
  }
  double end = Now();
  printf("ms %.3f\nfiles %zu\n", end - start, names.size());
  return 0;
}
