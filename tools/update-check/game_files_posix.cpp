/*
 * Reads the player's game folder on POSIX systems for the checker. HashGameFile streams a file
 * through OpenSSL's SHA-256 in 64 KiB reads, and GameFileSize takes only the size of a regular
 * file. LookAtGame resolves the relative path with FindOnMedium's Windows-style name matching,
 * then sizes what it found. A folder, or a file that cannot be sized, comes back as blocked, not
 * missing.
 */
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>

#include "game_files.h"
#include "medium_files.h"
#include "verify/hash_list.h"

bool HashGameFile(const std::string& path, unsigned char* digest) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  static char buffer[1 << 16];
  size_t got = 0;
  while (ok && (got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    ok = EVP_DigestUpdate(context, buffer, got) == 1;
  }
  // A read error also ends the loop as end of file would, so ferror must be checked here or a
  // partly read file would hash as if whole.
  ok = ok && ferror(file) == 0;
  unsigned int length = 0;
  // The digest length must be exactly 32 bytes, so the caller's buffer is known to be fully
  // written.
  ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1 && length == kSha256Size;
  EVP_MD_CTX_free(context);
  fclose(file);
  return ok;
}

bool GameFileSize(const std::string& path, uint64_t* size) {
  struct stat info;
  // Anything but a regular file, such as a folder or device, gets no size.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

// The folder is matched as Windows matches names, and a name that Windows
// cannot hold is not there: the updater's lookup fails with
// ERROR_INVALID_NAME and takes it so.
GameFileFound LookAtGame(const std::string& game_dir, const std::string& relative,
                         std::string* path, uint64_t* size) {
  *size = 0;
  switch (FindOnMedium(game_dir, relative, path)) {
    case MediumEntry::kMissing:
      return kFoundNothing;
    case MediumEntry::kFolder:
      return kFoundBlocked;
    case MediumEntry::kFile:
      break;
  }
  // A name that matched but cannot be sized by stat counts as blocked, so it matches nothing.
  return GameFileSize(*path, size) ? kFoundFile : kFoundBlocked;
}
