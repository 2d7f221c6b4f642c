/*
 * Keeps the record and the offsets of its payload lines in file-level state set by IndexPayloads,
 * which every other call here reads, so it must run first and the record must outlive the calls
 * that follow. Entries are matched to payload lines through their game spelling and
 * FindPayloadPath. ChooseEntryBuild stores one choice per file-list index, and EntryPayload
 * answers only for indices chosen since ClearBuildChoices.
 */
#include "versions/payload_plan.h"

#include <string.h>

#include "settings/settings.h"
#include "verify/medium_proof.h"
#include "versions/payload_name.h"

// Not owned: it points into the caller's record, and every offset in lines and in each PayloadLine
// is relative to it.
static const char* record;
static size_t lines[kMaxPayloadLines];
static size_t line_count;
// The choice for each entry of the file list; an entry not chosen is
// copied as the medium holds it.
static BuildChoice choices[kMaxFiles];
// Set by ChooseEntryBuild; while a slot is false, EntryPayload ignores whatever old choice that
// index still holds.
static bool chosen[kMaxFiles];

bool IndexPayloads(const char* versions, size_t size) {
  record = versions;
  line_count = 0;
  // A null record leaves line_count at 0, so FindEntry and ChooseEntryBuild find no payloads for
  // any entry.
  if (versions == nullptr) return true;
  line_count = ListPayloadLines(versions, size, lines, kMaxPayloadLines);
  return line_count <= kMaxPayloadLines;
}

bool PayloadListedDigest(const PayloadLine& line, unsigned char* digest) {
  return ListedFileDigest(record + line.name_offset, line.name_length, digest);
}

bool PayloadsListed() {
  unsigned char digest[kSha256Size];
  for (size_t i = 0; i < line_count; ++i) {
    PayloadLine line;
    ReadPayloadLine(record, lines[i], &line);
    // Stops at the first payload whose name update.sha256 does not give exactly once.
    if (!PayloadListedDigest(line, digest)) return false;
  }
  return true;
}

// The positions [*first, *end) of the payload lines for entry's file.
static bool FindEntry(const char* entry, size_t* first, size_t* end) {
  char path[kMaxListedPath + 1];
  *first = *end = 0;
  // No lines, or a spelling that does not fit path (kMaxListedPath bytes plus the terminator),
  // means no payloads.
  if (line_count == 0 || !GameSpelling(entry, path, sizeof path)) return false;
  FindPayloadPath(record, lines, line_count, path, strlen(path), first, end);
  return *first < *end;
}

bool EntryHasPayloads(const char* entry) {
  size_t first, end;
  return FindEntry(entry, &first, &end);
}

// A built file's lines all give the release's digest for it.
bool NewFileDigest(const char* entry, unsigned char* digest) {
  // The medium's own listing wins; only an entry that update.sha256 does not give falls back to
  // its payload lines.
  if (ListedDigest(entry, digest)) return true;
  size_t first, end;
  if (!FindEntry(entry, &first, &end)) return false;
  PayloadLine line;
  ReadPayloadLine(record, lines[first], &line);
  memcpy(digest, line.new_digest, kSha256Size);
  return true;
}

void ClearBuildChoices() {
  // Only the flags are cleared; choices keeps its old values, which EntryPayload never reads while
  // chosen is false.
  memset(chosen, 0, sizeof chosen);
}

BuildSource ChooseEntryBuild(int index, GameFileFound found, const unsigned char* digest) {
  // An index outside the file list is reported as lacking, and no choice is stored.
  if (index < 0 || index >= kMaxFiles) return kBuildLacking;
  const char* entry = settings.files[index].name;
  char path[kMaxListedPath + 1];
  unsigned char listed[kSha256Size];
  bool stored = ListedDigest(entry, listed);
  BuildChoice choice = {stored ? kBuildStored : kBuildLacking, 0};
  if (line_count > 0 && GameSpelling(entry, path, sizeof path)) {
    choice = ChooseBuild(record, lines, line_count, path, strlen(path), found, digest, stored);
  }
  choices[index] = choice;
  chosen[index] = true;
  return choice.source;
}

bool EntryPayload(int index, PayloadLine* line) {
  if (index < 0 || index >= kMaxFiles || !chosen[index]) return false;
  const BuildChoice& choice = choices[index];
  // Only a patch or a whole payload carries a payload line; any other source has none to read.
  if (choice.source != kBuildPatch && choice.source != kBuildWhole) return false;
  ReadPayloadLine(record, choice.line, line);
  return true;
}

bool PayloadPathOf(const PayloadLine& line, char* out, size_t size) {
  // name_offset is relative to the record's start, so this needs the same buffer that
  // IndexPayloads kept.
  return PayloadMediumPath(record + line.name_offset, line.name_length, out, size);
}
