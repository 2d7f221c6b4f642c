// The limits of the two payload kinds, shared by update-pack, which writes
// payloads within them, and update.exe, which refuses payloads beyond them.
#pragma once

#include <stdint.h>

// A patch is applied with the old file and the whole new file mapped at once
// in update.exe, a 32-bit process: 2 GiB of address space, in which the
// program, its DLLs, stacks and the decoding context leave the largest free
// ranges well below 2 GiB and split. Old and new together within 1 GiB leave
// room for both views however they are split, and keep a patch's window
// (old + new) within the 1 GiB that zstd's 32-bit decoder accepts at most.
// Larger files are carried compressed whole.
constexpr uint64_t kMaxPatchBytes = uint64_t{1} << 30;

// A whole file is decoded through a window buffer of its own, which lives in
// the fixed decoding context: 8 MB keeps that context near 9 MB.
constexpr unsigned kWholeWindowLog = 23;
// A patch needs no window buffer (its output is the mapped new file); its
// window must reach from the end of the new file back to the start of the
// old one.
constexpr unsigned kPatchWindowLog = 30;
static_assert((uint64_t{1} << kPatchWindowLog) >= kMaxPatchBytes,
              "a patch within kMaxPatchBytes needs a window of up to old + new bytes");
