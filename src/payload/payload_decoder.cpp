#include "payload/payload_decoder.h"

#include <string.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

// The decoding context, with the whole-file kind's window buffer and input
// block buffer in it: zstd estimates 8.9 MB for an 8 MB window on a 64-bit
// build, less on a 32-bit one. Checked against its estimate before use.
constexpr size_t kContextBytes = (size_t{1} << kWholeWindowLog) + 1024 * 1024;
alignas(8) static unsigned char g_context[kContextBytes];
// The old file as a dictionary that refers to its bytes where they are
// mapped: ZSTD_DCtx_refPrefix would allocate this record on the heap.
alignas(8) static unsigned char g_prefix[32 * 1024];
static ZSTD_DCtx* g_context_handle;
// The decode that the context's state belongs to.
static const PayloadDecode* g_owner;

static const unsigned char kFrameMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
// The magic number and the byte that tells the header's length.
constexpr size_t kHeaderPrefix = 5;

static ZSTD_DCtx* Context() {
  if (g_context_handle == nullptr &&
      ZSTD_estimateDStreamSize(size_t{1} << kWholeWindowLog) <= sizeof g_context) {
    g_context_handle = ZSTD_initStaticDCtx(g_context, sizeof g_context);
  }
  return g_context_handle;
}

static PayloadStatus Settle(PayloadDecode* decode, PayloadStatus status) {
  decode->status = status;
  return status;
}

static bool Failed(size_t result) {
  return ZSTD_isError(result) != 0;
}

static PayloadStatus DecoderError(size_t result) {
  switch (ZSTD_getErrorCode(result)) {
    case ZSTD_error_frameParameter_windowTooLarge:
      return kPayloadWindowTooLarge;
    case ZSTD_error_dictionary_wrong:
      return kPayloadNeedsDictionary;
    case ZSTD_error_memory_allocation:
      return kPayloadNoContext;
    default:
      return kPayloadCorrupt;
  }
}

static PayloadStatus Begin(PayloadDecode* decode, PayloadKind kind, uint64_t payload_size,
                           uint64_t expected_size, unsigned char* out, size_t out_capacity) {
  memset(decode, 0, sizeof *decode);
  decode->kind = kind;
  decode->payload_size = payload_size;
  decode->expected_size = expected_size;
  decode->out = out;
  decode->out_capacity = out_capacity;
  g_owner = nullptr;
  ZSTD_DCtx* context = Context();
  if (context == nullptr) return Settle(decode, kPayloadNoContext);
  unsigned window_log = kind == kPayloadZstd ? kWholeWindowLog : kPatchWindowLog;
  if (Failed(ZSTD_DCtx_reset(context, ZSTD_reset_session_and_parameters)) ||
      Failed(ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, static_cast<int>(window_log)))) {
    return Settle(decode, kPayloadNoContext);
  }
  g_owner = decode;
  return Settle(decode, kPayloadGoing);
}

PayloadStatus StartZstdPayload(PayloadDecode* decode, uint64_t payload_size, uint64_t expected_size,
                               unsigned char* chunk, size_t chunk_size) {
  PayloadStatus status =
      Begin(decode, kPayloadZstd, payload_size, expected_size, chunk, chunk_size);
  // A chunk with no room would never move on.
  if (status == kPayloadGoing && chunk_size == 0) status = kPayloadNoContext;
  return Settle(decode, status);
}

PayloadStatus StartPatchPayload(PayloadDecode* decode, uint64_t payload_size,
                                const unsigned char* old_bytes, size_t old_size,
                                unsigned char* new_bytes, size_t new_size) {
  PayloadStatus status = Begin(decode, kPayloadPatch, payload_size, new_size, new_bytes, new_size);
  if (status != kPayloadGoing) return status;
  if (uint64_t{old_size} + new_size > kMaxPatchBytes) return Settle(decode, kPayloadPatchTooLarge);
  // The new file is the decoder's window: no window buffer of its own.
  if (Failed(ZSTD_DCtx_setParameter(g_context_handle, ZSTD_d_stableOutBuffer, 1))) {
    return Settle(decode, kPayloadNoContext);
  }
  if (old_size == 0) return status;
  if (ZSTD_estimateDDictSize(old_size, ZSTD_dlm_byRef) > sizeof g_prefix) {
    return Settle(decode, kPayloadNoContext);
  }
  const ZSTD_DDict* prefix = ZSTD_initStaticDDict(g_prefix, sizeof g_prefix, old_bytes, old_size,
                                                  ZSTD_dlm_byRef, ZSTD_dct_rawContent);
  if (prefix == nullptr || Failed(ZSTD_DCtx_refDDict(g_context_handle, prefix))) {
    return Settle(decode, kPayloadNoContext);
  }
  return status;
}

// Runs the decoder over size bytes of in; *taken is what it took. Its
// result: an error, 0 when the frame ended, otherwise more is to come.
static size_t Decode(PayloadDecode* decode, const unsigned char* in, size_t size, size_t* taken) {
  ZSTD_inBuffer input = {in, size, 0};
  ZSTD_outBuffer output = {decode->out, decode->out_capacity, decode->out_used};
  size_t result = ZSTD_decompressStream(g_context_handle, &output, &input);
  *taken = input.pos;
  decode->produced += output.pos - decode->out_used;
  decode->out_used = output.pos;
  return result;
}

static PayloadStatus CheckHeader(const PayloadDecode* decode) {
  ZSTD_frameHeader header;
  size_t result = ZSTD_getFrameHeader(&header, decode->header, decode->header_used);
  if (Failed(result)) {
    return ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge
               ? kPayloadWindowTooLarge
               : kPayloadNotAFrame;
  }
  if (result != 0 || header.frameType != ZSTD_frame) return kPayloadNotAFrame;
  if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) return kPayloadNoContentSize;
  if (header.frameContentSize != decode->expected_size) return kPayloadWrongContentSize;
  unsigned window_log = decode->kind == kPayloadZstd ? kWholeWindowLog : kPatchWindowLog;
  if (header.windowSize > (uint64_t{1} << window_log)) return kPayloadWindowTooLarge;
  if (header.dictID != 0) return kPayloadNeedsDictionary;
  return kPayloadGoing;
}

// Gathers the frame header from in, first the bytes that tell its length,
// then the rest, and checks it before the decoder sees any of it: nothing of
// a frame that the updater would refuse is decoded.
static PayloadStatus TakeHeader(PayloadDecode* decode, const unsigned char** in, size_t* size,
                                size_t* taken) {
  for (;;) {
    size_t want = decode->header_size != 0 ? decode->header_size : kHeaderPrefix;
    size_t n = want - decode->header_used;
    if (n > *size) n = *size;
    if (n > 0) memcpy(decode->header + decode->header_used, *in, n);
    decode->header_used += n;
    decode->consumed += n;
    *in += n;
    *size -= n;
    *taken += n;
    if (decode->header_used < want) {
      return decode->consumed == decode->payload_size ? kPayloadTruncated : kPayloadGoing;
    }
    if (decode->header_size != 0) break;
    if (memcmp(decode->header, kFrameMagic, sizeof kFrameMagic) != 0) return kPayloadNotAFrame;
    size_t header_size = ZSTD_frameHeaderSize(decode->header, decode->header_used);
    if (Failed(header_size) || header_size > kPayloadHeaderMax) return kPayloadNotAFrame;
    decode->header_size = header_size;
  }
  PayloadStatus status = CheckHeader(decode);
  if (status != kPayloadGoing) return status;
  decode->header_checked = true;
  size_t fed = 0;
  size_t result = Decode(decode, decode->header, decode->header_used, &fed);
  if (Failed(result)) return DecoderError(result);
  return fed == decode->header_used ? kPayloadGoing : kPayloadCorrupt;
}

PayloadStatus StepPayload(PayloadDecode* decode, const unsigned char* in, size_t size,
                          size_t* taken) {
  *taken = 0;
  if (decode->status != kPayloadGoing && decode->status != kPayloadChunkFull) {
    return decode->status;
  }
  if (g_owner != decode) return Settle(decode, kPayloadNoContext);
  if (decode->kind == kPayloadZstd && decode->out_used == decode->out_capacity) {
    return Settle(decode, kPayloadChunkFull);
  }
  // Never a byte past the payload, and a bounded step.
  uint64_t left = decode->payload_size - decode->consumed;
  if (size > left) size = static_cast<size_t>(left);
  size_t limit = decode->kind == kPayloadZstd ? kWholeStepInput : kPatchStepInput;
  if (size > limit) size = limit;

  if (!decode->header_checked) {
    PayloadStatus status = TakeHeader(decode, &in, &size, taken);
    if (status != kPayloadGoing || !decode->header_checked) return Settle(decode, status);
  }
  size_t fed = 0;
  size_t result = Decode(decode, in, size, &fed);
  decode->consumed += fed;
  *taken += fed;
  if (Failed(result)) return Settle(decode, DecoderError(result));
  // zstd holds a frame to its content size only at its end: blocks that
  // make more are refused here, and their excess never reaches the caller.
  if (decode->produced > decode->expected_size) {
    decode->out_used -= static_cast<size_t>(decode->produced - decode->expected_size);
    decode->produced = decode->expected_size;
    return Settle(decode, kPayloadWrongContentSize);
  }
  if (result == 0) {
    if (decode->consumed != decode->payload_size) return Settle(decode, kPayloadTrailingBytes);
    if (decode->produced != decode->expected_size) {
      return Settle(decode, kPayloadWrongContentSize);
    }
    return Settle(decode, kPayloadDone);
  }
  if (decode->kind == kPayloadZstd && decode->out_used == decode->out_capacity) {
    return Settle(decode, kPayloadChunkFull);
  }
  // The whole payload is in, the output had room, and the frame goes on.
  if (decode->consumed == decode->payload_size) return Settle(decode, kPayloadTruncated);
  return Settle(decode, kPayloadGoing);
}

void TakePayloadChunk(PayloadDecode* decode) {
  if (decode->kind == kPayloadZstd) decode->out_used = 0;
}
