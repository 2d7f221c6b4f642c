// Files mapped whole: the game's old file read while the game may hold it,
// and the new file made at its final size before a byte is written.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "win/file_view.h"
#include "win_test_support.h"

namespace {

class FileViewTest : public ::testing::Test {
 protected:
  std::wstring Path(const wchar_t* name) { return folder_.path() + L"\\" + name; }
  TempFolder folder_;
};

unsigned long long SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return ~0ull;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A view is cleared on failure: closing it again closes nothing.
void ExpectCleared(const FileView& view) {
  EXPECT_EQ(view.file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(view.mapping, nullptr);
  EXPECT_EQ(view.bytes, nullptr);
  EXPECT_EQ(view.size, 0u);
}

TEST_F(FileViewTest, ReadViewsOfFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    DWORD held_share;  // 0: no other handle; else the sharing of a writer's
  };
  const Case cases[] = {
      {"a file", "old bytes", 0},
      {"an empty file, which has no view", "", 0},
      {"a file the game holds open for writing", std::string(70000, 'g'),
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {"a file the game holds open for writing, sharing reads only", "held", FILE_SHARE_READ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring path = Path(L"old.dat");
    WriteTestFile(path, c.bytes);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held_share != 0) {
      held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, c.held_share, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    FileView view;
    ASSERT_TRUE(OpenReadView(path.c_str(), &view));
    EXPECT_EQ(view.size, c.bytes.size());
    if (c.bytes.empty()) {
      EXPECT_EQ(view.bytes, nullptr);
    } else {
      ASSERT_NE(view.bytes, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.bytes), view.size), c.bytes);
    }
    EXPECT_TRUE(CloseView(&view));
    ExpectCleared(view);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    DeleteFileW(path.c_str());
  }
}

TEST_F(FileViewTest, MissingFileHasNoView) {
  FileView view;
  EXPECT_FALSE(OpenReadView(Path(L"missing.dat").c_str(), &view));
  ExpectCleared(view);
  EXPECT_TRUE(CloseView(&view));
}

// The new file has its final size at once, and its bytes are those written
// through the view.
TEST_F(FileViewTest, WriteViewMakesTheFileAtItsSize) {
  const unsigned long long sizes[] = {1, 4096, 300001, 0};
  for (unsigned long long size : sizes) {
    SCOPED_TRACE(size);
    std::wstring path = Path(L"new.dat");
    FileView view;
    ASSERT_TRUE(CreateWriteView(path.c_str(), size, &view));
    EXPECT_EQ(view.size, size);
    EXPECT_EQ(SizeOf(path), size);
    std::string expected(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>('a' + i % 26);
    if (size > 0) std::memcpy(view.bytes, expected.data(), expected.size());
    EXPECT_TRUE(FlushWriteView(view));
    EXPECT_TRUE(CloseView(&view));
    EXPECT_TRUE(ReadTestFile(path) == expected) << ReadTestFile(path).size() << " bytes";
    DeleteFileW(path.c_str());
  }
}

// A staged file is always a new one: a file in the way is an error, and
// stays as it was.
TEST_F(FileViewTest, WriteViewRefusesAnExistingFile) {
  std::wstring path = Path(L"new.dat");
  WriteTestFile(path, "already here");
  FileView view;
  EXPECT_FALSE(CreateWriteView(path.c_str(), 5, &view));
  ExpectCleared(view);
  EXPECT_EQ(ReadTestFile(path), "already here");
}

}  // namespace
