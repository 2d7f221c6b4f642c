/*
 * Size-only rules for delta packing: whether a patch's two inputs fit the mapping limit, how large
 * a patch's window must be, and which forms of a file are carried.
 */
#include "payload_choice.h"

#include "payload/payload_limits.h"

bool PatchFits(uint64_t old_size, uint64_t new_size) {
  // Subtracting instead of adding keeps old + new from overflowing.
  return old_size <= kMaxPatchBytes && new_size <= kMaxPatchBytes - old_size;
}

unsigned PatchWindowLog(uint64_t old_size, uint64_t new_size) {
  // Grows from 1 << 10 to the smallest power of two covering both files, capped at
  // kPatchWindowLog; 1000 + 2000 bytes gives 12 unless the cap is lower.
  unsigned log = 10;
  while (log < kPatchWindowLog && (uint64_t{1} << log) < old_size + new_size) ++log;
  return log;
}

FormChoice ChooseForms(const FormSizes& sizes) {
  FormChoice choice;
  choice.compressed = sizes.compressed != 0 && sizes.compressed < sizes.size;
  uint64_t whole = choice.compressed ? sizes.compressed : sizes.size;
  choice.whole = sizes.needed_whole || sizes.patches.empty();
  for (uint64_t patch : sizes.patches) {
    bool kept = patch != 0 && patch < whole;
    choice.patch_kept.push_back(kept);
    // Any patch not kept forces the whole form back on.
    choice.whole = choice.whole || !kept;
  }
  return choice;
}
