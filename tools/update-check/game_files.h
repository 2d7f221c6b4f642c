// Reading a player's game folder: each file hashed as it streams, or only
// sized, never read whole into memory. Paths are the platform's own form
// (UTF-8 on Windows too), as FindOnMedium gives them.
#pragma once

#include <stdint.h>

#include <string>

#include "versions/identify.h"

// The SHA-256 (32 bytes) of the file at path; false when it cannot be read.
bool HashGameFile(const std::string& path, unsigned char* digest);

// The size of the file at path; false when it cannot be taken.
bool GameFileSize(const std::string& path, uint64_t* size);

// What stands at relative (code page 932, '\\' or '/' between names) in the
// game folder game_dir, as the updater finds it: *path gets the file's path
// for HashGameFile, *size its size when it is a file.
GameFileFound LookAtGame(const std::string& game_dir, const std::string& relative,
                         std::string* path, uint64_t* size);
