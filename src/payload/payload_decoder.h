// Builds a file from a payload, one bounded step at a time, with zstd's own
// decoder in one fixed, process-wide context: one payload at a time.
//   zstd:  a whole file compressed in one frame, window at most
//          1 << kWholeWindowLog; written into a chunk buffer that the caller
//          empties whenever it fills.
//   patch: one frame made against the old file as a prefix, window at most
//          1 << kPatchWindowLog, old + new at most kMaxPatchBytes; written
//          into the whole new file at once (its mapping), front to back:
//          after each step its first `produced` bytes are final.
// A payload is exactly one frame that records its content size, equal to
// the size the record expects. Bytes that decode cleanly may still be other
// bytes than the record's (a patch applied to other old bytes): the caller
// hashes the output.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "payload/payload_limits.h"

enum PayloadKind { kPayloadZstd, kPayloadPatch };

enum PayloadStatus {
  kPayloadGoing,      // step again, with the input from where this step stopped
  kPayloadChunkFull,  // zstd: write out the chunk, TakePayloadChunk, step again
  kPayloadDone,       // the frame ended with the payload, at the expected size
  kPayloadNotAFrame,  // no zstd frame header (a skippable frame is none either)
  kPayloadNoContentSize,
  kPayloadWrongContentSize,
  kPayloadWindowTooLarge,
  kPayloadNeedsDictionary,
  kPayloadCorrupt,  // the decoder refused the frame's blocks or checksum
  kPayloadTruncated,
  kPayloadTrailingBytes,  // bytes after the frame: another frame or anything
  kPayloadPatchTooLarge,  // old + new beyond kMaxPatchBytes
  kPayloadNoContext,      // the fixed context is too small, or another decode has it
};

// A zstd frame header is at most this long.
constexpr size_t kPayloadHeaderMax = 18;
// The most input a step takes. A zstd step writes at most the chunk; a patch
// step at most (input / 4 + 1) blocks of 128 KB (a block of one repeated
// byte takes 4 bytes): 4 MB, where 8 MB took up to 50 ms under Wine as each
// page of the output was touched for the first time.
constexpr size_t kWholeStepInput = 64 * 1024;
constexpr size_t kPatchStepInput = 128;

struct PayloadDecode {
  PayloadKind kind;
  PayloadStatus status;  // the last step's; failures and kPayloadDone stay
  uint64_t payload_size;
  uint64_t consumed;  // input taken so far
  uint64_t expected_size;
  uint64_t produced;  // output written so far
  unsigned char* out;
  size_t out_capacity;
  size_t out_used;  // zstd: the chunk's bytes to write out; patch: produced
  unsigned char header[kPayloadHeaderMax];
  size_t header_size;  // 0 until known
  size_t header_used;
  bool header_checked;
};

// Each refuses at once what it can tell without input, in the returned
// status (also in decode->status); otherwise kPayloadGoing.
PayloadStatus StartZstdPayload(PayloadDecode* decode, uint64_t payload_size, uint64_t expected_size,
                               unsigned char* chunk, size_t chunk_size);
PayloadStatus StartPatchPayload(PayloadDecode* decode, uint64_t payload_size,
                                const unsigned char* old_bytes, size_t old_size,
                                unsigned char* new_bytes, size_t new_size);

// Feeds the payload's next bytes (in, size of them, from decode->consumed
// on); takes at most the kind's step input and sets *taken to what it took.
PayloadStatus StepPayload(PayloadDecode* decode, const unsigned char* in, size_t size,
                          size_t* taken);

// The chunk's bytes were written out: the next step fills it from its start.
void TakePayloadChunk(PayloadDecode* decode);
