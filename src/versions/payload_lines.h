// The record's payload lines: how a medium packed with deltas builds the
// files it does not carry whole. After the release's file lines:
//
//   whole <payload> <64 hex new> <size> <path>
//   patch <payload> <64 hex old> <64 hex new> <size> <path>
//
// <payload> is "update.payloads/<n>.zst" below the medium, listed in
// update.sha256; n has no leading zero and grows along the lines, so no
// payload serves two. whole: the file compressed in one frame. patch: one
// frame made against the old file (the game's, with that digest) as a
// prefix. Lines come in path order; for one path its whole line first,
// then its patches by old digest, each digest once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "verify/hash_list.h"
#include "versions/identify.h"

enum PayloadLineKind { kWholeLine, kPatchLine };

struct PayloadLine {
  PayloadLineKind kind;
  size_t name_offset;  // the payload's path below the medium, in the record
  size_t name_length;
  unsigned char old_digest[kSha256Size];  // patch lines only
  unsigned char new_digest[kSha256Size];
  uint64_t size;  // of the file it builds
  size_t path_offset;
  size_t path_length;
};

// Whether a record line (length bytes, no LF) is a payload line, well-formed
// or not.
bool IsPayloadLine(const char* text, size_t length);

// Reads a payload line (length bytes, no LF), offsets relative to text.
// False when it is malformed.
bool ParsePayloadLine(const char* text, size_t length, PayloadLine* line);

// Whether b may follow a in a record (both read from it), a being the
// payload line before b.
bool PayloadLineFollows(const char* record, const PayloadLine& a, const PayloadLine& b);

// The payload lines of a well-formed record, in its order (the offsets of
// their starts, capacity of them). Returns their count; more than capacity
// when there are more.
size_t ListPayloadLines(const char* record, size_t size, size_t* lines, size_t capacity);

// The fields of the well-formed payload line at offset line, offsets in the
// record.
void ReadPayloadLine(const char* record, size_t line, PayloadLine* out);

// The positions [*first, *end) of path's lines in a ListPayloadLines index.
void FindPayloadPath(const char* record, const size_t* lines, size_t count, const char* path,
                     size_t length, size_t* first, size_t* end);

enum BuildSource {
  kBuildPatch,    // the game's file and a patch made against its bytes
  kBuildWhole,    // a whole payload
  kBuildStored,   // the file as the medium holds it
  kBuildLacking,  // none: only patches, and the game has none of their bytes
};

struct BuildChoice {
  BuildSource source;
  size_t line;  // the payload line's offset, for kBuildPatch and kBuildWhole
};

// How a file that must be written is built for a game whose file at path
// was found so (digest read when kFoundFile). stored: the medium's list
// names the file itself.
BuildChoice ChooseBuild(const char* record, const size_t* lines, size_t count, const char* path,
                        size_t length, GameFileFound found, const unsigned char* digest,
                        bool stored);
