// The zstd frames of update-pack --delta, made with zstd's own compressor
// (level 19, the machine's cores where the library allows).
#pragma once

#include <stdint.h>

#include <string>

// False in a build without the compressor; *why says so.
bool CompressorAvailable(std::string* why);

// The file at path (size bytes) in one frame with its content size, window
// at most 1 << kWholeWindowLog. Gives up, true with *frame empty, once the
// frame would not be smaller than the file. False, with *error, when the
// file cannot be read or the library fails.
bool MakeWholeFrame(const std::string& path, uint64_t size, std::string* frame, std::string* error);

// The patch that builds new_bytes from old_bytes: one frame with old_bytes
// as its prefix, long-distance matching, the content size, a window over
// both. The caller keeps old + new within kMaxPatchBytes.
bool MakePatchFrame(const std::string& old_bytes, const std::string& new_bytes, std::string* frame,
                    std::string* error);

// The whole file at path (size bytes); false when it cannot be read.
bool ReadWholeFile(const std::string& path, uint64_t size, std::string* bytes);
