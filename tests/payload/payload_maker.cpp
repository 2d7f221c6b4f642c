/*
 * Builds zstd payloads for the decoder tests and drives the decoder over them. Each compress
 * function builds a context with Context and passes it to Compress. Compress compresses in one
 * call, trims the buffer to the frame and frees the context, so one context serves one frame.
 * RunZstd and RunPatch feed the payload to the decoder through Step, one piece at a time, and
 * tally every step into a DecodeRun. A run stops on a final status, a stall or StepLimit's cap,
 * and any zstd error aborts the process with its name.
 */
#include "payload_maker.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <random>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

static void Expect(size_t result, const char* what) {
  if (ZSTD_isError(result)) {
    fprintf(stderr, "%s: %s\n", what, ZSTD_getErrorName(result));
    abort();
  }
}

// Takes ownership of cctx and frees it before returning. ZSTD_compressBound leaves room for the
// worst case, so an error here is not a matter of buffer size.
static Bytes Compress(ZSTD_CCtx* cctx, const Bytes& data) {
  Bytes out(ZSTD_compressBound(data.size()));
  size_t size = ZSTD_compress2(cctx, out.data(), out.size(), data.data(), data.size());
  Expect(size, "ZSTD_compress2");
  out.resize(size);
  ZSTD_freeCCtx(cctx);
  return out;
}

static ZSTD_CCtx* Context(int level, const FrameOptions& options) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  Expect(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level), "level");
  Expect(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, options.window_log), "windowLog");
  Expect(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, options.content_size ? 1 : 0),
         "contentSizeFlag");
  Expect(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, options.checksum ? 1 : 0), "checksum");
  return cctx;
}

Bytes CompressWhole(const Bytes& data, const FrameOptions& options) {
  return Compress(Context(3, options), data);
}

// The window is the smallest power of two from 2^10 up to kPatchWindowLog that covers old and new
// bytes together. For 3000 old and 2000 new bytes, 2^12 = 4096 falls short of 5000, so the log
// stops at 13. Every other option is kept from options.
Bytes CompressPatch(const Bytes& old_bytes, const Bytes& new_bytes, const FrameOptions& options) {
  FrameOptions patch = options;
  int log = 10;
  while (log < static_cast<int>(kPatchWindowLog) &&
         (uint64_t{1} << log) < old_bytes.size() + new_bytes.size()) {
    ++log;
  }
  patch.window_log = log;
  ZSTD_CCtx* cctx = Context(6, patch);
  Expect(ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1), "ldm");
  // The prefix is set after all parameters, and zstd uses it for the next frame only. old_bytes
  // must stay alive until Compress returns.
  Expect(ZSTD_CCtx_refPrefix(cctx, old_bytes.data(), old_bytes.size()), "refPrefix");
  return Compress(cctx, new_bytes);
}

Bytes SkippableFrame() {
  Bytes frame(64);
  // Four content bytes with magic variant 0: the 64-byte buffer holds the 8-byte header plus the
  // content, and the resize trims it to the 12 bytes written.
  size_t size = ZSTD_writeSkippableFrame(frame.data(), frame.size(), "skip", 4, 0);
  Expect(size, "ZSTD_writeSkippableFrame");
  frame.resize(size);
  return frame;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  // Each byte is the low eight bits of one generator output, so a seed fixes every byte.
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

Bytes TextBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"hoshi ", "furu ", "yoru ", "no ",   "sora ",
                                       "ni\n",   "kaze ", "ga ",   "fuku ", "umi "};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    const char* word = kWords[random() % 10];
    // The last word is cut short so the result is exactly size bytes. For size 7 and a first word
    // of "hoshi ", the seventh byte is the first letter of the next word.
    for (const char* p = word; *p != '\0' && bytes.size() < size; ++p) bytes.push_back(*p);
  }
  return bytes;
}

// One step on a piece of its own; tallies what the step did.
static PayloadStatus Step(PayloadDecode* decode, const Bytes& payload, size_t piece,
                          DecodeRun* run) {
  // The piece starts at the decoder's consumed count and holds piece bytes, or whatever is left.
  // It is copied into its own vector so that its end is the end of an allocation.
  size_t offset = static_cast<size_t>(decode->consumed);
  Bytes own(payload.begin() + offset,
            payload.begin() + offset + std::min(piece, payload.size() - offset));
  uint64_t produced = decode->produced;
  size_t taken = 0;
  PayloadStatus status = StepPayload(decode, own.data(), own.size(), &taken);
  ++run->steps;
  run->most_taken = std::max(run->most_taken, taken);
  run->most_made = std::max(run->most_made, decode->produced - produced);
  // A step that goes on but takes no input and makes no output would repeat forever, so it ends
  // the run.
  if (status == kPayloadGoing && taken == 0 && decode->produced == produced) run->stalled = true;
  if (decode->produced > decode->expected_size) run->overran = true;
  return status;
}

// Enough for any payload that moves on by a byte or a chunk a step.
static size_t StepLimit(const Bytes& payload, uint64_t expected, size_t chunk) {
  // For a 1000-byte payload, 1,000,000 expected bytes and 4096-byte chunks: 1000 + 244 + 100 =
  // 1344 steps.
  return payload.size() + static_cast<size_t>(expected / chunk) + 100;
}

DecodeRun RunZstd(const Bytes& payload, uint64_t expected_size, size_t chunk_size, size_t piece) {
  DecodeRun run{};
  Bytes chunk(chunk_size);
  PayloadDecode decode;
  run.status = StartZstdPayload(&decode, payload.size(), expected_size, chunk.data(), chunk.size());
  // A chunk size of zero is counted as 1, so the limit never divides by zero.
  size_t limit = StepLimit(payload, expected_size, chunk_size == 0 ? 1 : chunk_size);
  while ((run.status == kPayloadGoing || run.status == kPayloadChunkFull) && !run.stalled &&
         run.steps < limit) {
    run.status = Step(&decode, payload, piece, &run);
    // Both ChunkFull and Done leave out_used bytes in the chunk. They are appended to output
    // before TakePayloadChunk is called and before the next step runs.
    if (run.status == kPayloadChunkFull || run.status == kPayloadDone) {
      run.output.insert(run.output.end(), chunk.begin(), chunk.begin() + decode.out_used);
      TakePayloadChunk(&decode);
    }
  }
  return run;
}

DecodeRun RunPatch(const Bytes& payload, const Bytes& old_bytes, size_t new_size, size_t piece) {
  DecodeRun run{};
  // The decoder writes the new file straight into output, so output is sized here, before decoding
  // starts.
  run.output.resize(new_size);
  PayloadDecode decode;
  run.status = StartPatchPayload(&decode, payload.size(), old_bytes.data(), old_bytes.size(),
                                 run.output.data(), run.output.size());
  // Steps are capped as if output came in 128 KiB chunks.
  size_t limit = StepLimit(payload, new_size, 128 * 1024);
  // There is no chunk to empty here, so only kPayloadGoing continues the loop.
  while (run.status == kPayloadGoing && !run.stalled && run.steps < limit) {
    run.status = Step(&decode, payload, piece, &run);
  }
  return run;
}
