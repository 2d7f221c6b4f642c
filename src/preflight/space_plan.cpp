#include "preflight/space_plan.h"

#include "text/format.h"

void ClearSpacePlan(SpacePlan* plan, unsigned long long cluster) {
  plan->cluster = cluster > 1 ? cluster : 1;
  plan->staged = 0;
}

// A file takes whole allocation units: 200 files of 1 KB fill 25 MB of a
// volume with 128 KB units. A size too close to the top to round stays.
static unsigned long long OnDisk(const SpacePlan& plan, unsigned long long size) {
  unsigned long long rest = size % plan.cluster;
  if (rest == 0 || size > ~0ull - (plan.cluster - rest)) return size;
  return size + (plan.cluster - rest);
}

// Every new file is staged beside the game before any game file moves, and
// the game's files are then moved aside, not copied: the peak is all the
// new files at once, whatever the files they replace free afterwards.
void PlanStagedFile(SpacePlan* plan, unsigned long long new_size) {
  unsigned long long on_disk = OnDisk(*plan, new_size);
  plan->staged = on_disk > ~0ull - plan->staged ? ~0ull : plan->staged + on_disk;
}

unsigned long long SpaceNeeded(const SpacePlan& plan) {
  return plan.staged;
}

static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];

// bytes / unit in tenths, rounded as asked; never overflows, since the
// remainder is below unit.
static unsigned long long Tenths(unsigned long long bytes, unsigned long long unit,
                                 SizeRounding rounding) {
  unsigned long long whole = bytes / unit;
  unsigned long long rest = (bytes % unit) * 10;
  unsigned long long tenths = whole * 10 + rest / unit;
  if (rounding == kRoundUp && rest % unit != 0) ++tenths;
  return tenths;
}

static unsigned long long Units(unsigned long long bytes, unsigned long long unit,
                                SizeRounding rounding) {
  unsigned long long whole = bytes / unit;
  if (rounding == kRoundUp && bytes % unit != 0) ++whole;
  return whole;
}

bool FormatSize(unsigned long long bytes, SizeRounding rounding, char* out, size_t size) {
  unsigned long long unit = 1024;
  int index = 0;
  // A figure that would reach 1024 of a unit (after rounding) reads as the
  // next unit.
  while (index + 1 < kUnitCount && Tenths(bytes, unit, rounding) >= 10240) {
    unit *= 1024;
    ++index;
  }
  unsigned long long tenths = Tenths(bytes, unit, rounding);
  char number[32];
  if (tenths < 100) {
    FormatText(number, sizeof number, "%d.%d", static_cast<int>(tenths / 10),
               static_cast<int>(tenths % 10));
  } else {
    unsigned long long whole = Units(bytes, unit, rounding);
    // Past 2^31 TB only in theory; the figure stays a large one.
    FormatText(number, sizeof number, "%d",
               whole > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(whole));
  }
  return FormatText(out, size, "%s %s", number, kUnits[index]);
}
