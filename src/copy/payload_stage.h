// Staged files that payloads build: a whole file decompressed, or a patch
// applied to the game's old file. Step by step, so that the dialog answers
// between steps, and checked against the record before the file counts.
#pragma once

#include "copy/chunked_copy.h"
#include "versions/payload_lines.h"

// Hashes line's payload on the medium (payload, its path) against its line
// in update.sha256, calling pulse between chunks. kCopyDamaged when its
// bytes differ; kCopyFailed when it cannot be read.
CopyOutcome ProvePayload(const wchar_t* payload, const PayloadLine& line, CopyPulse pulse,
                         void* context);

// Builds staged, a new file, from the payload at payload: decompressed for
// a whole line, applied to old_file (the game's, with the line's old
// digest) for a patch line. The output is hashed as it is made and flushed
// to the disk; pulse comes every few milliseconds with the bytes made so
// far. kCopyDamaged when the payload does not decode to the line's size or
// builds other bytes than its digest; on any outcome but kCopyDone staged
// may hold part of the file, and the caller removes it.
CopyOutcome StagePayload(const wchar_t* payload, const PayloadLine& line, const wchar_t* old_file,
                         const wchar_t* staged, CopyPulse pulse, void* context);
