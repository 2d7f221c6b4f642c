// Patterns of the game's rewritable files, as update-pack --user-data takes
// them and update.versions keeps them: paths in the game folder, UTF-8, '/'
// between names.
//
//   config.ini   that one file, at the top of the game folder
//   save/        every file below the folder save, at any depth
//   *.sav        every .sav file at the top: '*' matches any run of bytes
//                within one name, never a '/'
//   save/*.sav   every .sav file right in save
#pragma once

#include <stddef.h>

// Whether pattern is one: 1 to kMaxListedPath bytes of UTF-8 without
// control characters, names between '/' (it may end in one), none empty,
// "." or "..", none holding '\' or ':'.
bool KeepPatternAcceptable(const char* pattern, size_t length);

// Whether an acceptable pattern matches path, byte for byte as the record
// spells it: name by name, a pattern ending in '/' taking every path below
// its folders, any other only paths of as many names.
bool MatchesKeepPattern(const char* pattern, size_t pattern_length, const char* path,
                        size_t length);
