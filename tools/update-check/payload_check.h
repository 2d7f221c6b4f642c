// The payloads of a medium packed with deltas: each line of the record
// against the file it names, and the files they build, decoded with the
// updater's own decoder.
#pragma once

#include <stdint.h>

#include <set>
#include <string>

#include "check_report.h"
#include "payload/payload_decoder.h"

// Decodes payload (a whole file) or applies it to old_bytes (a patch) as
// update.exe does, into *out; kPayloadDone when it built size bytes.
PayloadStatus DecodeWholePayload(const std::string& payload, uint64_t size, std::string* out);
PayloadStatus ApplyPatchPayload(const std::string& payload, const std::string& old_bytes,
                                uint64_t size, std::string* out);

// Why the decoder stopped, in words.
const char* PayloadStatusText(PayloadStatus status);

// The game paths (UTF-8, '/') that a well-formed record has payload lines
// for.
std::set<std::string> PayloadPaths(const std::string& record);

// Checks every payload line of the well-formed record against the medium in
// dir: the payload listed (listed_paths: the list's paths) and there, one
// frame with the line's content size and a window within its kind's, a
// whole payload decoded and hashed, and the line's file the release's.
void CheckPayloads(const std::string& dir, const std::string& record,
                   const std::set<std::string>& listed_paths, CheckReport* report);
