// Payloads made with Debian's libzstd, as update-pack makes them, and the
// decoder run over them as update.exe runs it: piece by piece, chunk by chunk.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "payload/payload_decoder.h"

using Bytes = std::vector<unsigned char>;

struct FrameOptions {
  int window_log = kWholeWindowLog;
  bool content_size = true;
  bool checksum = true;
};

// A whole file in one frame.
Bytes CompressWhole(const Bytes& data, const FrameOptions& options = FrameOptions());
// A patch from old_bytes to new_bytes: old_bytes as a prefix, long-distance
// matching, a window that reaches over both.
Bytes CompressPatch(const Bytes& old_bytes, const Bytes& new_bytes,
                    const FrameOptions& options = FrameOptions());

// A skippable frame of four bytes.
Bytes SkippableFrame();

// Incompressible bytes from a seed; text-like ones that compress.
Bytes RandomBytes(size_t size, uint32_t seed);
Bytes TextBytes(size_t size, uint32_t seed);

struct DecodeRun {
  PayloadStatus status;
  Bytes output;  // the chunks written out, or the whole new file
  size_t steps;
  size_t most_taken;   // input of one step
  uint64_t most_made;  // output of one step
  bool stalled;        // a step that went on took nothing and made nothing
  bool overran;        // more output than expected reached the caller
};

// Each step gets the payload's next piece bytes (fewer at its end), each
// piece in a buffer of its own, so that a read past it is caught.
DecodeRun RunZstd(const Bytes& payload, uint64_t expected_size, size_t chunk_size, size_t piece);
DecodeRun RunPatch(const Bytes& payload, const Bytes& old_bytes, size_t new_size, size_t piece);
