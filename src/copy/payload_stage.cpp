#include "copy/payload_stage.h"

#include <string.h>

#include "copy/flush_pace.h"
#include "payload/payload_decoder.h"
#include "versions/payload_plan.h"
#include "win/file_view.h"
#include "win/now_ms.h"
#include "win/sha256.h"

// Steps run until this much time has passed, then the dialog answers: well
// within the 100 ms in which a click should show.
constexpr double kPulseMs = 15.0;
// A whole file's output goes to the disk in chunks of this size.
constexpr size_t kWholeChunk = 1 << 20;
// A patch's output is hashed and sent to the disk every so many bytes, and
// at each pulse.
constexpr size_t kHashRun = 1 << 20;

// One payload is decoded at a time, on the one thread.
static unsigned char input[kWholeStepInput];
static unsigned char chunk[kWholeChunk];
static PayloadDecode decode;
static Sha256 built_hash;

CopyOutcome ProvePayload(const wchar_t* payload, const PayloadLine& line, CopyPulse pulse,
                         void* context) {
  unsigned char listed[kSha256Size];
  unsigned char digest[kSha256Size];
  if (!PayloadListedDigest(line, listed)) return kCopyDamaged;
  CopyOutcome outcome = HashFile(payload, pulse, context, digest);
  if (outcome != kCopyDone) return outcome;
  return memcmp(digest, listed, kSha256Size) == 0 ? kCopyDone : kCopyDamaged;
}

// The payload's input, read ahead into input[] as the decoder takes it.
struct PayloadInput {
  HANDLE file;
  unsigned long long size;
  size_t held;  // bytes in input[]
  size_t at;    // of them, taken
};

// Refills input[] once the decoder has taken all of it. False when the
// medium cannot give the bytes its size promised.
static bool Refill(PayloadInput* in) {
  if (in->at < in->held || decode.consumed >= in->size) return true;
  unsigned long long left = in->size - decode.consumed;
  DWORD want = left < sizeof input ? static_cast<DWORD>(left) : sizeof input;
  DWORD got = 0;
  if (!ReadFile(in->file, input, want, &got, nullptr) || got == 0) return false;
  in->held = got;
  in->at = 0;
  return true;
}

static PayloadStatus Step(PayloadInput* in) {
  size_t taken = 0;
  PayloadStatus status = StepPayload(&decode, input + in->at, in->held - in->at, &taken);
  in->at += taken;
  return status;
}

static bool Going(PayloadStatus status) {
  return status == kPayloadGoing || status == kPayloadChunkFull;
}

// Whether the time for the next pulse has come; then it is counted from now.
static bool PulseDue(double* pulsed) {
  double now = NowMs();
  if (now - *pulsed < kPulseMs) return false;
  *pulsed = now;
  return true;
}

// Writes out the chunk's bytes, hashed as they go to the file.
static bool WriteChunk(HANDLE to, FlushPace* pace) {
  DWORD put = 0;
  DWORD count = static_cast<DWORD>(decode.out_used);
  if (count == 0) return true;
  if (!WriteFile(to, chunk, count, &put, nullptr) || put != count) return false;
  AddToSha256(&built_hash, chunk, count);
  TakePayloadChunk(&decode);
  return PaceFlush(to, count, pace);
}

static CopyOutcome DecodeWhole(PayloadInput* in, const PayloadLine& line, HANDLE to,
                               CopyPulse pulse, void* context) {
  FlushPace pace;
  StartFlushPace(&pace);
  PayloadStatus status = StartZstdPayload(&decode, in->size, line.size, chunk, sizeof chunk);
  double pulsed = NowMs();
  while (Going(status)) {
    if (!Refill(in)) return kCopyFailed;
    status = Step(in);
    if ((status == kPayloadChunkFull || status == kPayloadDone) && !WriteChunk(to, &pace)) {
      return kCopyFailed;
    }
    if (PulseDue(&pulsed) && !pulse(context, decode.produced)) return kCopyStopped;
  }
  if (status != kPayloadDone) return kCopyDamaged;
  return FlushFileBuffers(to) ? kCopyDone : kCopyFailed;
}

static CopyOutcome StageWhole(PayloadInput* in, const PayloadLine& line, const wchar_t* staged,
                              CopyPulse pulse, void* context) {
  HANDLE to = CreateFileW(staged, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (to == INVALID_HANDLE_VALUE) return kCopyFailed;
  CopyOutcome outcome = DecodeWhole(in, line, to, pulse, context);
  if (!CloseHandle(to) && outcome == kCopyDone) outcome = kCopyFailed;
  return outcome;
}

// Hashes the new file's bytes made since the last call and sends them on
// to the disk, paced as a copy's writes are: left to one flush at the end,
// a large file's bytes would hold the dialog for a second a gigabyte, and
// the disk would idle while they are made.
static bool TakeMade(const FileView& made, size_t* taken, FlushPace* pace) {
  size_t produced = static_cast<size_t>(decode.produced);
  if (produced <= *taken) return true;
  size_t count = produced - *taken;
  AddToSha256(&built_hash, made.bytes + *taken, count);
  bool sent = WriteBackView(made, *taken, count) && PaceFlush(made.file, count, pace);
  *taken = produced;
  return sent;
}

// Each step takes a few bytes of input; steps run until the pulse is due,
// so the clock is read once a step and the dialog answers in between.
static CopyOutcome DecodePatch(PayloadInput* in, const FileView& old, const FileView& made,
                               CopyPulse pulse, void* context) {
  PayloadStatus status =
      StartPatchPayload(&decode, in->size, old.bytes, old.size, made.bytes, made.size);
  FlushPace pace;
  StartFlushPace(&pace);
  size_t taken = 0;
  double pulsed = NowMs();
  while (Going(status)) {
    if (!Refill(in)) return kCopyFailed;
    status = Step(in);
    if (decode.produced - taken >= kHashRun && !TakeMade(made, &taken, &pace)) return kCopyFailed;
    if (PulseDue(&pulsed)) {
      if (!TakeMade(made, &taken, &pace)) return kCopyFailed;
      if (!pulse(context, decode.produced)) return kCopyStopped;
    }
  }
  if (status != kPayloadDone) return kCopyDamaged;
  if (!TakeMade(made, &taken, &pace)) return kCopyFailed;
  return FlushWriteView(made) ? kCopyDone : kCopyFailed;
}

static CopyOutcome StagePatch(PayloadInput* in, const PayloadLine& line, const wchar_t* old_file,
                              const wchar_t* staged, CopyPulse pulse, void* context) {
  FileView old;
  FileView made;
  if (!OpenReadView(old_file, &old)) return kCopyFailed;
  CopyOutcome outcome = kCopyFailed;
  if (CreateWriteView(staged, line.size, &made)) {
    outcome = DecodePatch(in, old, made, pulse, context);
    if (!CloseView(&made) && outcome == kCopyDone) outcome = kCopyFailed;
  }
  CloseView(&old);
  return outcome;
}

CopyOutcome StagePayload(const wchar_t* payload, const PayloadLine& line, const wchar_t* old_file,
                         const wchar_t* staged, CopyPulse pulse, void* context) {
  PayloadInput in = {};
  in.file = CreateFileW(payload, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in.file == INVALID_HANDLE_VALUE) return kCopyFailed;
  LARGE_INTEGER size;
  CopyOutcome outcome = kCopyFailed;
  if (GetFileSizeEx(in.file, &size) && size.QuadPart >= 0) {
    in.size = static_cast<unsigned long long>(size.QuadPart);
    StartSha256(&built_hash);
    outcome = line.kind == kWholeLine ? StageWhole(&in, line, staged, pulse, context)
                                      : StagePatch(&in, line, old_file, staged, pulse, context);
    unsigned char digest[kSha256Size];
    bool hashed = FinishSha256(&built_hash, digest);
    if (outcome == kCopyDone && !hashed) outcome = kCopyFailed;
    if (outcome == kCopyDone && memcmp(digest, line.new_digest, kSha256Size) != 0) {
      outcome = kCopyDamaged;
    }
  }
  CloseHandle(in.file);
  return outcome;
}
