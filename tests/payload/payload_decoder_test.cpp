/*
 * Tests the streaming payload decoder on payloads made by the test's own compressors. Whole-file
 * zstd frames are decoded into a chunk buffer, and patch frames are decoded against old bytes.
 * Each case goes through RunZstd or RunPatch, which feed the payload in pieces of a given size.
 * They record the status, the output, the step count and the most input taken and output made by
 * one step. ExpectBoundedSteps holds those per-step figures to the decoder's limits. Round-trip
 * cases check exact output and patch size, and refusal cases check each malformed or mismatched
 * payload's status at several piece sizes. The last tests cover the size limit at start and the
 * process-wide context.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "payload/payload_decoder.h"
#include "payload_maker.h"

namespace {

// A game-like archive: incompressible assets of 50 to 150 KB behind an
// index, as a list of assets so that versions can move, add and drop them.
std::vector<Bytes> Assets(size_t count, uint32_t seed) {
  // Asset i is seeded with seed + i, so equal seeds give equal assets. Its extra KiB is i * 7919 %
  // 100: asset 1 is 50 + 19 = 69 KiB and asset 2 is 50 + 38 = 88 KiB.
  std::vector<Bytes> assets;
  for (size_t i = 0; i < count; ++i) {
    assets.push_back(RandomBytes(50 * 1024 + (i * 7919 % 100) * 1024, seed + i));
  }
  return assets;
}

Bytes Archive(const std::vector<Bytes>& assets) {
  // A 4096-byte text block comes first, then the assets back to back, so moving an asset in the
  // list moves its bytes in the file.
  Bytes archive = TextBytes(4096, 1);
  for (const Bytes& asset : assets) archive.insert(archive.end(), asset.begin(), asset.end());
  return archive;
}

// Most output one patch step can make: a block of one repeated byte takes 4
// bytes of input and makes 128 KB.
constexpr uint64_t kPatchStepOutputBound = (kPatchStepInput / 4 + 1) * 128 * 1024;

void ExpectBoundedSteps(const DecodeRun& run, PayloadKind kind, size_t chunk_size) {
  // Whole-file steps are held to kWholeStepInput in and chunk_size out. Patch steps are held to
  // kPatchStepInput in and kPatchStepOutputBound out, so chunk_size is ignored for them and
  // callers pass 0.
  EXPECT_FALSE(run.stalled) << "a step that went on did nothing";
  EXPECT_FALSE(run.overran) << "more output than expected";
  if (kind == kPayloadZstd) {
    EXPECT_LE(run.most_taken, kWholeStepInput);
    EXPECT_LE(run.most_made, chunk_size);
  } else {
    EXPECT_LE(run.most_taken, kPatchStepInput);
    EXPECT_LE(run.most_made, kPatchStepOutputBound);
  }
}

struct PatchCase {
  const char* name;
  Bytes old_bytes;
  Bytes new_bytes;
  // The patch is at most this share of the new file: the old bytes were used.
  double most_share;
};

std::vector<PatchCase> PatchCases() {
  // 140 assets, some 14 MB: an asset moved from the front to the back lies
  // farther back than a whole file's 8 MB window reaches.
  std::vector<Bytes> v1 = Assets(140, 100);
  std::vector<PatchCase> cases;

  std::vector<Bytes> moved = v1;
  // Rotating by 3 moves the first three assets to the end, some 14 MB from where they were. A
  // share of 0.01 allows about 140 KB of patch.
  std::rotate(moved.begin(), moved.begin() + 3, moved.end());
  cases.push_back({"assets moved from the front to the back", Archive(v1), Archive(moved), 0.01});

  std::vector<Bytes> changed = v1;
  changed.erase(changed.begin() + 90);
  changed.erase(changed.begin() + 40);
  changed.erase(changed.begin() + 10);
  // The inserts come after the erases, so their indices refer to the shortened list. About 240 KB
  // of the new file cannot come from the old one (80 KB, 60 KB and the replaced asset), some 1.7
  // percent of 14 MB, within the 3 percent allowed.
  changed.insert(changed.begin() + 70, RandomBytes(80 * 1024, 900));
  changed.insert(changed.begin() + 20, RandomBytes(60 * 1024, 901));
  changed[100] = RandomBytes(changed[100].size(), 902);
  cases.push_back({"assets inserted, dropped and replaced", Archive(v1), Archive(changed), 0.03});

  std::vector<Bytes> grown = v1;
  // Ten new 100 KiB assets add 1000 KiB of fresh bytes to about 15 MB, some 6.7 percent, within
  // the 0.08 allowed.
  for (uint32_t i = 0; i < 10; ++i) grown.push_back(RandomBytes(100 * 1024, 910 + i));
  cases.push_back({"a file that grows", Archive(v1), Archive(grown), 0.08});

  // Assets 30 to 59 are kept, all present in the old file, so almost nothing needs new bytes.
  std::vector<Bytes> shrunk(v1.begin() + 30, v1.begin() + 60);
  cases.push_back({"a file that shrinks", Archive(v1), Archive(shrunk), 0.01});

  Bytes small = TextBytes(100 * 1024, 7);
  // A share of 1.0 lets these cases' patches be as large as the new file plus 64 bytes. An empty
  // new file skips the size check altogether.
  cases.push_back({"an empty new file", small, Bytes(), 1.0});
  cases.push_back({"an empty old file", Bytes(), small, 1.0});
  cases.push_back({"both empty", Bytes(), Bytes(), 1.0});
  return cases;
}

TEST(PayloadDecoder, PatchRoundTrips) {
  for (const PatchCase& c : PatchCases()) {
    SCOPED_TRACE(c.name);
    Bytes payload = CompressPatch(c.old_bytes, c.new_bytes);
    if (!c.new_bytes.empty()) {
      // The extra 64 bytes keep a small new file from being held to a share of only a few bytes.
      EXPECT_LE(static_cast<double>(payload.size()), c.most_share * c.new_bytes.size() + 64);
    }
    DecodeRun run = RunPatch(payload, c.old_bytes, c.new_bytes.size(), 1 << 20);
    EXPECT_EQ(run.status, kPayloadDone);
    EXPECT_TRUE(run.output == c.new_bytes);
    ExpectBoundedSteps(run, kPayloadPatch, 0);
  }
}

struct WholeCase {
  const char* name;
  Bytes data;
  size_t chunk;
  size_t piece;
};

TEST(PayloadDecoder, ZstdRoundTrips) {
  Bytes random = RandomBytes(10 << 20, 3);
  Bytes text = TextBytes(3 << 20, 4);
  Bytes small = TextBytes(1000, 5);
  // chunk is the size of the output buffer and piece the size of each input piece. A chunk of 1
  // keeps every step to one byte of output through ExpectBoundedSteps.
  const WholeCase cases[] = {
      {"incompressible, beyond the window", random, 1 << 20, 1 << 20},
      {"text, small chunks, odd pieces", text, 4096, 7777},
      {"a chunk of one byte", small, 1, 3},
      {"pieces of one byte", small, 100, 1},
      {"one repeated byte, 20 MB", Bytes(20 << 20, 0xAB), 1 << 20, 1 << 20},
      {"an empty file", Bytes(), 4096, 4096},
      {"an empty file, pieces of one byte", Bytes(), 1, 1},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes payload = CompressWhole(c.data);
    DecodeRun run = RunZstd(payload, c.data.size(), c.chunk, c.piece);
    EXPECT_EQ(run.status, kPayloadDone);
    EXPECT_TRUE(run.output == c.data);
    ExpectBoundedSteps(run, kPayloadZstd, c.chunk);
  }
}

// The worst a patch step can be asked to do: blocks of one repeated byte,
// 128 KB of output from 4 bytes of input each.
TEST(PayloadDecoder, PatchStepOutputIsBounded) {
  // 64 MiB of zero bytes is patched from 4 KiB of random old bytes, so the payload is mostly
  // repeated-byte blocks, each making the most output a step allows.
  Bytes old_bytes = RandomBytes(4096, 8);
  Bytes new_bytes(64 << 20, 0);
  Bytes payload = CompressPatch(old_bytes, new_bytes);
  DecodeRun run = RunPatch(payload, old_bytes, new_bytes.size(), 1 << 20);
  EXPECT_EQ(run.status, kPayloadDone);
  EXPECT_TRUE(run.output == new_bytes);
  ExpectBoundedSteps(run, kPayloadPatch, 0);
  EXPECT_GT(run.steps, 2u) << "the payload is too small to show the bound";
}

Bytes Joined(Bytes a, const Bytes& b) {
  // a is taken by value, so the caller's bytes stay unchanged.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Cut(Bytes bytes, size_t size) {
  // resize shortens here; every caller passes a size below the payload's.
  bytes.resize(size);
  return bytes;
}

Bytes Flipped(Bytes bytes, size_t at) {
  // XOR with 0x55 flips four bits of the byte at `at`, which must lie inside the payload.
  bytes[at] ^= 0x55;
  return bytes;
}

struct RefusalCase {
  const char* name;
  PayloadKind kind;
  Bytes payload;
  uint64_t expected_size;
  PayloadStatus status;
};

const Bytes kLongerThanRecorded = {0x28, 0xb5, 0x2f, 0xfd, 0x64, 0xdc, 0x3d, 0x02,
                                   0x37, 0x01, 0x3d, 0x02, 0x37, 0x01, 0xf0};

TEST(PayloadDecoder, RefusesWholeFilesThatAreNotExactlyOneFrameOfTheSize) {
  Bytes data = TextBytes(300 * 1024, 11);
  Bytes big = RandomBytes(9 << 20, 12);
  Bytes frame = CompressWhole(data);
  // no_size leaves the content size out of the frame. wide asks for a window one log step past
  // kWholeWindowLog, and big's 9 MiB is more than the 8 MB window. patch needs old bytes, so
  // decoded as a whole file it is corrupt.
  FrameOptions no_size;
  no_size.content_size = false;
  FrameOptions wide;
  wide.window_log = kWholeWindowLog + 1;
  Bytes patch = CompressPatch(TextBytes(200 * 1024, 13), data);
  // In the two half frames, each frame records 1000 bytes against the expected 2000, so the first
  // frame's size is what fails.
  const RefusalCase cases[] = {
      {"content size one more", kPayloadZstd, frame, data.size() + 1, kPayloadWrongContentSize},
      {"content size one less", kPayloadZstd, frame, data.size() - 1, kPayloadWrongContentSize},
      {"no content size", kPayloadZstd, CompressWhole(data, no_size), data.size(),
       kPayloadNoContentSize},
      {"a 9 MB window", kPayloadZstd, CompressWhole(big, wide), big.size(), kPayloadWindowTooLarge},
      {"an empty payload", kPayloadZstd, Bytes(), 0, kPayloadTruncated},
      {"half a header", kPayloadZstd, Cut(frame, 3), data.size(), kPayloadTruncated},
      {"the header alone", kPayloadZstd, Cut(frame, 6), data.size(), kPayloadTruncated},
      {"cut in the middle", kPayloadZstd, Cut(frame, frame.size() / 2), data.size(),
       kPayloadTruncated},
      {"the last byte cut", kPayloadZstd, Cut(frame, frame.size() - 1), data.size(),
       kPayloadTruncated},
      {"a trailing byte", kPayloadZstd, Joined(frame, Bytes(1, 0)), data.size(),
       kPayloadTrailingBytes},
      {"two frames", kPayloadZstd, Joined(frame, frame), data.size(), kPayloadTrailingBytes},
      {"two frames of half the size each", kPayloadZstd,
       Joined(CompressWhole(Cut(data, 1000)), CompressWhole(Cut(data, 1000))), 2000,
       kPayloadWrongContentSize},
      {"a skippable frame first", kPayloadZstd, Joined(SkippableFrame(), frame), data.size(),
       kPayloadNotAFrame},
      {"a skippable frame after", kPayloadZstd, Joined(frame, SkippableFrame()), data.size(),
       kPayloadTrailingBytes},
      {"not a frame", kPayloadZstd, TextBytes(100, 14), 100, kPayloadNotAFrame},
      // Its fifth byte, read as a frame's, would ask for a longer header.
      {"six bytes that are not a frame", kPayloadZstd, Bytes{'n', 'o', 't', ' ', 0xC3, '!'}, 6,
       kPayloadNotAFrame},
      {"a block's byte changed", kPayloadZstd, Flipped(frame, frame.size() / 2), data.size(),
       kPayloadCorrupt},
      {"a patch decoded without its old bytes", kPayloadZstd, patch, data.size(), kPayloadCorrupt},
      // Found by fuzz_payload: a frame that records 16,092 bytes and whose
      // first two blocks make 19,904; zstd itself compares only at the end.
      {"blocks that make more than the content size", kPayloadZstd, kLongerThanRecorded, 16092,
       kPayloadWrongContentSize},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is fed in pieces of 1, 5 and 1 MiB bytes, so its status must not depend on where
    // the input is split. A 3-byte half header fed a byte at a time must still end as truncated.
    for (size_t piece : {size_t{1}, size_t{5}, size_t{1} << 20}) {
      DecodeRun run = RunZstd(c.payload, c.expected_size, 64 * 1024, piece);
      EXPECT_EQ(run.status, c.status) << "pieces of " << piece;
      ExpectBoundedSteps(run, kPayloadZstd, 64 * 1024);
    }
  }
}

TEST(PayloadDecoder, RefusesPatchesThatAreNotExactlyOneFrameOfTheSize) {
  // Both lists use seed 20, so the old and new archives differ only in asset 4, which v2 replaces
  // with random bytes from seed 30.
  Bytes old_bytes = Archive(Assets(10, 20));
  std::vector<Bytes> v2 = Assets(10, 20);
  v2[4] = RandomBytes(v2[4].size(), 30);
  Bytes new_bytes = Archive(v2);
  Bytes patch = CompressPatch(old_bytes, new_bytes);
  FrameOptions no_size;
  no_size.content_size = false;
  const RefusalCase cases[] = {
      {"new size one more", kPayloadPatch, patch, new_bytes.size() + 1, kPayloadWrongContentSize},
      {"no content size", kPayloadPatch, CompressPatch(old_bytes, new_bytes, no_size),
       new_bytes.size(), kPayloadNoContentSize},
      {"cut in the middle", kPayloadPatch, Cut(patch, patch.size() / 2), new_bytes.size(),
       kPayloadTruncated},
      {"the last byte cut", kPayloadPatch, Cut(patch, patch.size() - 1), new_bytes.size(),
       kPayloadTruncated},
      {"a trailing byte", kPayloadPatch, Joined(patch, Bytes(1, 0)), new_bytes.size(),
       kPayloadTrailingBytes},
      {"two frames", kPayloadPatch, Joined(patch, patch), new_bytes.size(), kPayloadTrailingBytes},
      {"not a frame", kPayloadPatch, TextBytes(100, 14), new_bytes.size(), kPayloadNotAFrame},
      {"a block's byte changed", kPayloadPatch, Flipped(patch, patch.size() / 2), new_bytes.size(),
       kPayloadCorrupt},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {size_t{1}, size_t{1} << 20}) {
      // expected_size is narrowed to size_t for RunPatch. Two piece sizes cover byte-by-byte input
      // and whole input.
      DecodeRun run = RunPatch(c.payload, old_bytes, static_cast<size_t>(c.expected_size), piece);
      EXPECT_EQ(run.status, c.status) << "pieces of " << piece;
      ExpectBoundedSteps(run, kPayloadPatch, 0);
    }
  }
}

// Other old bytes of the same size: without a checksum in the frame the
// decoder builds other bytes and says nothing; the caller's hash of the
// output is what refuses them. With one, the decoder refuses them too.
TEST(PayloadDecoder, PatchOnOtherOldBytesBuildsOtherBytes) {
  // Swapping assets 2 and 9 makes the patch copy asset 9 from the old bytes. other_old has the
  // same size but a different asset 9, so the output has the right length and wrong bytes.
  std::vector<Bytes> v1 = Assets(12, 40);
  std::vector<Bytes> v2 = v1;
  std::swap(v2[2], v2[9]);
  Bytes old_bytes = Archive(v1);
  Bytes new_bytes = Archive(v2);
  std::vector<Bytes> other = v1;
  other[9] = RandomBytes(other[9].size(), 41);
  Bytes other_old = Archive(other);
  FrameOptions no_checksum;
  no_checksum.checksum = false;

  DecodeRun run =
      RunPatch(CompressPatch(old_bytes, new_bytes, no_checksum), other_old, new_bytes.size(), 4096);
  EXPECT_EQ(run.status, kPayloadDone);
  EXPECT_EQ(run.output.size(), new_bytes.size());
  EXPECT_FALSE(run.output == new_bytes);

  // The default options include the checksum, so the same mismatch now ends as kPayloadCorrupt.
  run = RunPatch(CompressPatch(old_bytes, new_bytes), other_old, new_bytes.size(), 4096);
  EXPECT_EQ(run.status, kPayloadCorrupt);
}

// Refused before any input: old + new beyond what a 32-bit process maps at
// once. The sizes are only compared; no byte is read before a step.
TEST(PayloadDecoder, PatchSizesWithinTheMappingLimit) {
  static unsigned char placeholder[1];
  struct SizeCase {
    uint64_t old_size;
    uint64_t new_size;
    PayloadStatus status;
  };
  // kMaxPatchBytes bounds old plus new together. Half and half is accepted, one more byte on the
  // old side is refused, and all on the new side with an empty old file is accepted.
  const SizeCase cases[] = {
      {kMaxPatchBytes / 2, kMaxPatchBytes / 2, kPayloadGoing},
      {kMaxPatchBytes / 2 + 1, kMaxPatchBytes / 2, kPayloadPatchTooLarge},
      {0, kMaxPatchBytes, kPayloadGoing},
      {kMaxPatchBytes, 1, kPayloadPatchTooLarge},
  };
  for (const SizeCase& c : cases) {
    PayloadDecode decode;
    EXPECT_EQ(StartPatchPayload(&decode, 100, placeholder, static_cast<size_t>(c.old_size),
                                placeholder, static_cast<size_t>(c.new_size)),
              c.status)
        << c.old_size << " + " << c.new_size;
  }
}

// The context is process-wide: a decode that another start overtook cannot
// go on with the other's state.
TEST(PayloadDecoder, OneDecodeAtATime) {
  Bytes data = TextBytes(10000, 50);
  Bytes payload = CompressWhole(data);
  Bytes chunk(4096);
  PayloadDecode first;
  PayloadDecode second;
  // Both starts succeed and the second takes the context over. Stepping first then returns
  // kPayloadNoContext and takes no input.
  ASSERT_EQ(StartZstdPayload(&first, payload.size(), data.size(), chunk.data(), chunk.size()),
            kPayloadGoing);
  ASSERT_EQ(StartZstdPayload(&second, payload.size(), data.size(), chunk.data(), chunk.size()),
            kPayloadGoing);
  size_t taken = 0;
  EXPECT_EQ(StepPayload(&first, payload.data(), payload.size(), &taken), kPayloadNoContext);
  EXPECT_EQ(taken, 0u);

  // Restarting first with a zero-length chunk also gives kPayloadNoContext rather than a fresh
  // start.
  EXPECT_EQ(StartZstdPayload(&first, payload.size(), data.size(), chunk.data(), 0),
            kPayloadNoContext)
      << "a chunk with no room";
}

}  // namespace
