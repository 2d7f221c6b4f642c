// Feeds any bytes as a payload of either kind to the payload decoder, piece
// by piece and chunk by chunk as update.exe runs it. The pieces, the old
// bytes and the output each end where an unreadable page begins, so that a
// read or write past them stops the run even where the sanitizers do not
// look (inside libzstd). A success must be exactly the expected size and the
// bytes that zstd's decoder makes of the same frame unstepped.
//   byte 0: bit 0 the kind (patch when set); bits 1-2 the piece size; bits
//           3-4 the chunk size; bits 5-6 where the expected size comes from
//   bytes 1-2: the old bytes' length (a patch), little-endian
//   then the old bytes, then the payload
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "fuzz_check.h"
#include "payload/payload_decoder.h"

namespace {

// Outputs larger than this are not made: a frame that records more is
// expected at this size, which the decoder refuses at the header.
constexpr uint64_t kMostOutput = 1 << 20;

// A buffer of at least size bytes whose last byte is followed by a page
// that cannot be read or written; its start is at() for a given length.
struct Guarded {
  unsigned char* base = nullptr;
  size_t usable = 0;
  void Reserve(size_t size) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t want = (size + page - 1) / page * page;
    if (want <= usable && base != nullptr) return;
    if (base != nullptr) munmap(base, usable + page);
    void* map =
        mmap(nullptr, want + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Check(map != MAP_FAILED, "guarded buffer mapped");
    base = static_cast<unsigned char*>(map);
    usable = want;
    Check(mprotect(base + usable, page, PROT_NONE) == 0, "guard page set");
  }
  unsigned char* At(size_t length) { return base + usable - length; }
};

Guarded g_piece;
Guarded g_old;
Guarded g_out;
unsigned char g_reference[kMostOutput];

size_t PieceSize(unsigned bits) {
  static const size_t kSizes[] = {1, 7, 300, 1 << 16};
  return kSizes[bits & 3];
}

size_t ChunkSize(unsigned bits) {
  static const size_t kSizes[] = {1, 13, 4096, 1 << 16};
  return kSizes[bits & 3];
}

uint64_t ExpectedSize(unsigned bits, const uint8_t* payload, size_t size) {
  unsigned long long recorded = ZSTD_getFrameContentSize(payload, size);
  bool known = recorded != ZSTD_CONTENTSIZE_UNKNOWN && recorded != ZSTD_CONTENTSIZE_ERROR;
  switch (bits & 3) {
    case 0:
    case 1:
      if (known) return recorded > kMostOutput ? kMostOutput : recorded;
      return 0;
    case 2:
      return known && recorded < kMostOutput ? recorded + 1 : 0;
    default:
      return size % 1000;
  }
}

// What zstd's streaming decoder makes of the frame in two calls, its header
// and then all the rest, with the old bytes as a prefix: its size, or -1
// when it refuses. (Its one-shot decoder differs on a frame's edges: it
// refuses an empty compressed block that streaming takes as empty.)
long long Reference(PayloadKind kind, const uint8_t* payload, size_t size,
                    const unsigned char* old_bytes, size_t old_size) {
  static ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_DCtx_reset(context, ZSTD_reset_session_and_parameters);
  ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, 30);
  if (kind == kPayloadPatch) ZSTD_DCtx_setParameter(context, ZSTD_d_stableOutBuffer, 1);
  if (old_size > 0) ZSTD_DCtx_refPrefix(context, old_bytes, old_size);
  size_t header = ZSTD_frameHeaderSize(payload, size);
  if (ZSTD_isError(header) || header > size) return -1;
  ZSTD_inBuffer input = {payload, header, 0};
  ZSTD_outBuffer output = {g_reference, sizeof g_reference, 0};
  if (ZSTD_isError(ZSTD_decompressStream(context, &output, &input))) return -1;
  input.size = size;
  size_t result = ZSTD_decompressStream(context, &output, &input);
  if (ZSTD_isError(result) || result != 0 || input.pos != size) return -1;
  return static_cast<long long>(output.pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  unsigned control = data[0];
  PayloadKind kind = (control & 1) != 0 ? kPayloadPatch : kPayloadZstd;
  size_t old_size = kind == kPayloadPatch ? data[1] | (static_cast<size_t>(data[2]) << 8) : 0;
  if (old_size > size - 3) old_size = size - 3;
  const uint8_t* payload = data + 3 + old_size;
  size_t payload_size = size - 3 - old_size;
  size_t piece = PieceSize(control >> 1);
  size_t chunk = ChunkSize(control >> 3);
  uint64_t expected = ExpectedSize(control >> 5, payload, payload_size);

  g_old.Reserve(old_size);
  unsigned char* old_bytes = g_old.At(old_size);
  memcpy(old_bytes, data + 3, old_size);
  size_t out_size = kind == kPayloadPatch ? static_cast<size_t>(expected) : chunk;
  g_out.Reserve(out_size);
  unsigned char* out = g_out.At(out_size);
  g_piece.Reserve(piece);

  PayloadDecode decode;
  PayloadStatus status =
      kind == kPayloadPatch
          ? StartPatchPayload(&decode, payload_size, old_bytes, old_size, out, out_size)
          : StartZstdPayload(&decode, payload_size, expected, out, out_size);
  static unsigned char made[kMostOutput];
  uint64_t written = 0;
  size_t steps = 0;
  while (status == kPayloadGoing || status == kPayloadChunkFull) {
    Check(++steps <= payload_size + expected + 4, "every step moves on");
    size_t offset = static_cast<size_t>(decode.consumed);
    size_t n = payload_size - offset < piece ? payload_size - offset : piece;
    unsigned char* in = g_piece.At(n);
    memcpy(in, payload + offset, n);
    uint64_t produced = decode.produced;
    size_t taken = 0;
    status = StepPayload(&decode, in, n, &taken);
    Check(taken <= n, "a step takes only what it was given");
    Check(taken <= (kind == kPayloadZstd ? kWholeStepInput : kPatchStepInput),
          "a step takes at most its share");
    Check(decode.consumed == offset + taken, "the input taken is counted");
    Check(decode.produced <= expected, "no more output than expected");
    if (kind == kPayloadZstd) {
      Check(decode.out_used <= chunk, "the chunk holds what was made");
      if (status == kPayloadChunkFull || status == kPayloadDone) {
        Check(written + decode.out_used <= expected, "no more output than expected");
        memcpy(made + written, out, decode.out_used);
        written += decode.out_used;
        TakePayloadChunk(&decode);
      }
    } else {
      Check(decode.produced - produced <= (kPatchStepInput / 4 + 1) * 128 * 1024,
            "a patch step makes at most its bound");
    }
  }

  if (status == kPayloadDone) {
    Check(decode.consumed == payload_size, "a success took the whole payload");
    Check(decode.produced == expected, "a success made exactly the expected size");
    const unsigned char* result = out;
    if (kind == kPayloadZstd) {
      Check(written == expected, "a success wrote exactly the expected size");
      result = made;
    }
    long long reference = Reference(kind, payload, payload_size, old_bytes, old_size);
    Check(reference == static_cast<long long>(expected), "zstd makes the same size unstepped");
    Check(memcmp(result, g_reference, static_cast<size_t>(expected)) == 0,
          "zstd makes the same bytes unstepped");
  }
  return 0;
}
