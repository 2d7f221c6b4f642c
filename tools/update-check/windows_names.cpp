/*
 * Decides how Windows treats one name of a path: whether it could be made and opened there, which
 * name it opens once trailing periods and spaces are dropped, and a case-folded key under which
 * names Windows takes for one compare equal. IsStagingFolderName joins the trimming and the key
 * against kStageFolderName.
 */
#include "windows_names.h"

#include <string.h>

#include "commit/stage_paths.h"
#include "text/case_fold.h"

bool IsWindowsName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || strchr("*?\"<>|:\\", c) != nullptr) return false;
  }
  return true;
}

std::string WindowsOpenedName(std::string name, bool last) {
  if (name == "." || name == "..") return name;
  // One trailing period goes unless another precedes it: readme.txt. opens readme.txt, while odd..
  // as a folder stays odd..; the last name then loses every trailing period and space.
  if (name.size() >= 2 && name.back() == '.' && name[name.size() - 2] != '.') name.pop_back();
  if (last) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  }
  return name;
}

namespace {

// Encodes values up to 0xFFFF in one to three bytes; Ω, 0x3A9, becomes 0xCE 0xA9.
void AppendUtf8(unsigned int c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsContinuation(const std::string& s, size_t pos) {
  return pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80;
}

}  // namespace

std::string WindowsCaseKey(const std::string& utf8) {
  std::string key;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    unsigned int c = 0;
    size_t len = 0;
    // Only characters of the Basic Multilingual Plane have a case that
    // Windows folds; anything else, well formed or not, stays as it is.
    if (lead < 0x80) {
      c = lead;
      len = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF && IsContinuation(utf8, i + 1)) {
      c = ((lead & 0x1Fu) << 6) | (utf8[i + 1] & 0x3F);
      len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && IsContinuation(utf8, i + 1) &&
               IsContinuation(utf8, i + 2)) {
      c = ((lead & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3F);
      len = 3;
    }
    // Bytes that start no well-formed sequence, and overlong three-byte forms, are copied one at a
    // time unchanged.
    if (len == 0 || (len == 3 && c < 0x800)) {
      key += utf8[i++];
      continue;
    }
    unsigned int folded = FoldCase(static_cast<unsigned short>(c));
    // ASCII capitals in FoldCase's result are lowered so the key matches a name written in lower
    // case.
    if (folded >= 'A' && folded <= 'Z') folded += 'a' - 'A';
    AppendUtf8(folded, &key);
    i += len;
  }
  return key;
}

bool IsStagingFolderName(const std::string& name) {
  // Strips every trailing period and space, so ~update-stage. matches; a name made only of them
  // yields npos and is not the staging folder.
  size_t end = name.find_last_not_of(". ");
  return end != std::string::npos && WindowsCaseKey(name.substr(0, end + 1)) == kStageFolderName;
}
