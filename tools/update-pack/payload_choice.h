// The choices of update-pack --delta that depend on sizes alone: whether a
// patch may be made, and which forms of a file go on the medium.
#pragma once

#include <stdint.h>

#include <vector>

// Whether a patch from an old file of old_size bytes to new_size bytes may
// be made: update.exe maps both at once.
bool PatchFits(uint64_t old_size, uint64_t new_size);

// The window a patch needs to reach from the end of the new file back to
// the start of the old one: at least zstd's smallest.
unsigned PatchWindowLog(uint64_t old_size, uint64_t new_size);

struct FormSizes {
  uint64_t size;        // the file's own
  uint64_t compressed;  // its whole frame; 0 when none was made
  // One per distinct old copy that some version holds: the patch from it,
  // 0 when none was made (too large to map, or nothing to gain).
  std::vector<uint64_t> patches;
  bool needed_whole;  // some version lacks the file, or it is user data
};

struct FormChoice {
  bool compressed;  // the whole form is the compressed frame, not the file
  bool whole;       // the whole form goes on the medium
  std::vector<bool> patch_kept;
};

// A patch is kept when it is smaller than the whole form as it would be
// carried; the whole form stays unless every old copy has a kept patch and
// nothing else needs it.
FormChoice ChooseForms(const FormSizes& sizes);
