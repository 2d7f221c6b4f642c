// The Windows build carries zstd's decoder only (update.exe's): --delta is
// for the native build, which links the whole library.
#include "payload_compress.h"

bool CompressorAvailable(std::string* why) {
  *why =
      "--delta is not available in the Windows build of update-pack: pack with the Linux build, "
      "or pack without --delta";
  return false;
}

bool MakeWholeFrame(const std::string&, uint64_t, std::string*, std::string* error) {
  CompressorAvailable(error);
  return false;
}

bool MakePatchFrame(const std::string&, const std::string&, std::string*, std::string* error) {
  CompressorAvailable(error);
  return false;
}

bool ReadWholeFile(const std::string&, uint64_t, std::string*) {
  return false;
}
