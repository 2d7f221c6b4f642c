#include "game_check.h"

#include <string.h>

#include "cp932_text.h"
#include "game_files.h"
#include "medium_files.h"
#include "payload_check.h"
#include "proof_check.h"
#include "settings/settings.h"
#include "sha256_bytes.h"
#include "verify/hash_list.h"
#include "versions/identify.h"
#include "versions/payload_lines.h"

namespace {

struct HeldList {
  std::string bytes;
  std::vector<size_t> index;
};

// The list as the updater takes it; false when it refuses the medium for
// it (the checker has said why).
bool HoldList(const std::string& medium_dir, HeldList* list) {
  std::string found;
  if (FindOnMedium(medium_dir, "update.sha256", &found) != MediumEntry::kFile ||
      !ReadMediumFile(found, &list->bytes) || list->bytes.size() > kMaxHashListSize ||
      FirstMalformedLine(list->bytes.data(), list->bytes.size()) != 0) {
    return false;
  }
  list->index.resize(kMaxListLines);
  size_t count =
      IndexHashList(list->bytes.data(), list->bytes.size(), list->index.data(), kMaxListLines);
  if (count > kMaxListLines) return false;
  list->index.resize(count);
  return !IndexNamesAPathTwice(list->bytes.data(), list->index.data(), count);
}

HashLookup Listed(const HeldList& list, const std::string& path, unsigned char* digest) {
  return FindIndexedHash(list.bytes.data(), list.index.data(), list.index.size(), path.data(),
                         path.size(), digest);
}

struct HeldRecord {
  std::string bytes;
  std::vector<VersionHeading> versions;
  std::vector<size_t> lines;
  std::vector<unsigned char> carried;
  std::vector<size_t> release;
  std::vector<KeepPattern> keep;
  std::vector<size_t> payloads;
};

// The record the list vouches for, or none. False when the updater refuses
// the medium for it.
bool HoldRecord(const std::string& medium_dir, const HeldList& list, HeldRecord* record,
                bool* has_record) {
  unsigned char listed[kSha256Size];
  HashLookup lookup = Listed(list, "update.versions", listed);
  *has_record = lookup == kHashListed;
  if (lookup == kHashNotListed) return true;
  if (lookup != kHashListed) return false;
  std::string found;
  unsigned char digest[kSha256Size];
  if (FindOnMedium(medium_dir, "update.versions", &found) != MediumEntry::kFile ||
      !ReadMediumFile(found, &record->bytes) || record->bytes.size() > kMaxVersionRecordSize ||
      !Sha256Of(record->bytes, digest) || memcmp(digest, listed, kSha256Size) != 0 ||
      FirstMalformedVersionLine(record->bytes.data(), record->bytes.size()) != 0) {
    return false;
  }
  const char* bytes = record->bytes.data();
  size_t size = record->bytes.size();
  record->versions.resize(kMaxVersions);
  record->versions.resize(ListVersions(bytes, size, record->versions.data(), kMaxVersions));
  record->lines.resize(size / kMinVersionFileLine + 1);
  record->lines.resize(IndexVersionFiles(bytes, size, record->lines.data(), record->lines.size()));
  record->carried.resize(record->lines.size());
  record->release.resize(size / kMinVersionFileLine + 1);
  record->release.resize(
      ListReleaseFiles(bytes, size, record->release.data(), record->release.size()));
  record->keep.resize(kMaxKeepPatterns);
  record->keep.resize(ListKeepPatterns(bytes, size, record->keep.data(), record->keep.size()));
  record->payloads.resize(kMaxPayloadLines + 1);
  record->payloads.resize(
      ListPayloadLines(bytes, size, record->payloads.data(), record->payloads.size()));
  return true;
}

KnownVersions Known(const HeldRecord& record) {
  KnownVersions known = {};
  known.record = record.bytes.data();
  known.size = record.bytes.size();
  known.versions = record.versions.data();
  known.version_count = record.versions.size();
  known.lines = record.lines.data();
  known.line_count = record.lines.size();
  known.release_lines = record.release.data();
  known.release_count = record.release.size();
  known.has_release = HasReleaseSection(known.record, known.size);
  known.keep = record.keep.data();
  known.keep_count = record.keep.size();
  return known;
}

// What stands at a path of the record in the game folder. A name that code
// page 932 cannot spell is no file the updater opens.
GameFileFound LookAtRecordPath(const std::string& game_dir, const std::string& path,
                               std::string* found, uint64_t* size) {
  std::string cp932;
  *size = 0;
  return EncodeCp932(path, &cp932) ? LookAtGame(game_dir, cp932, found, size) : kFoundNothing;
}

// Hashes a file that stands there; one that cannot be read whole matches
// nothing, as in the updater.
GameFileFound Hashed(GameFileFound look, const std::string& found, unsigned char* digest) {
  return look == kFoundFile && !HashGameFile(found, digest) ? kFoundBlocked : look;
}

// The uncarried files of the record, judged as the updater judges them: a
// dropped one by its bytes, a kept one not at all, any other by its size.
void JudgeUncarried(const std::string& game_dir, Identification* id, GameReport* game) {
  size_t cursor = 0;
  UncarriedFile file;
  while (NextUncarriedFile(id, &cursor, &file)) {
    std::string path(file.path, file.length);
    std::string found;
    uint64_t size = 0;
    if (file.kept) {
      // Never judged; looked at only to say that it stays.
      if (LookAtRecordPath(game_dir, path, &found, &size) != kFoundNothing) {
        game->keep.push_back(path);
      }
      continue;
    }
    GameFileFound look = LookAtRecordPath(game_dir, path, &found, &size);
    FileJudgement judged;
    if (file.dropped) {
      unsigned char digest[kSha256Size] = {};
      judged = JudgeDroppedFile(id, &file, Hashed(look, found, digest), digest);
    } else {
      judged = JudgeUncarriedFile(id, &file, look, size);
    }
    if (judged == kFileUnknown) game->unmatched.push_back(path);
    if (judged == kFileDropped) game->remove.push_back(path);
    if (judged == kFileKept) game->keep.push_back(path);
  }
}

// The new digest of a file that only payloads carry, from its first line.
bool PayloadDigest(const HeldRecord& record, const std::string& path, unsigned char* digest) {
  size_t first = 0, end = 0;
  FindPayloadPath(record.bytes.data(), record.payloads.data(), record.payloads.size(), path.data(),
                  path.size(), &first, &end);
  if (first == end) return false;
  PayloadLine line;
  ReadPayloadLine(record.bytes.data(), record.payloads[first], &line);
  memcpy(digest, line.new_digest, kSha256Size);
  return true;
}

// Builds a file the update writes as the updater would, from the source it
// would choose for the game's bytes, and compares it with the record.
void BuildFile(const std::string& medium_dir, const HeldRecord& record, const std::string& path,
               GameFileFound look, const std::string& found, const unsigned char* digest,
               bool stored, GameReport* game) {
  if (record.payloads.empty()) return;
  const char* bytes = record.bytes.data();
  BuildChoice choice = ChooseBuild(bytes, record.payloads.data(), record.payloads.size(),
                                   path.data(), path.size(), look, digest, stored);
  if (choice.source == kBuildStored) return;
  if (choice.source == kBuildLacking) {
    game->lacking.push_back(path);
    return;
  }
  PayloadLine line;
  ReadPayloadLine(bytes, choice.line, &line);
  GameReport::Built built = {path, record.bytes.substr(line.name_offset, line.name_length),
                             choice.source == kBuildPatch ? "patch" : "whole", ""};
  std::string medium_file, payload, old_bytes, made;
  PayloadStatus status = kPayloadNotAFrame;
  if (FindOnMedium(medium_dir, built.payload, &medium_file) != MediumEntry::kFile ||
      !ReadMediumFile(medium_file, &payload)) {
    built.problem = "the payload is not on the medium";
  } else if (choice.source == kBuildWhole) {
    status = DecodeWholePayload(payload, line.size, &made);
  } else if (!ReadMediumFile(found, &old_bytes)) {
    built.problem = "the game's file cannot be read";
  } else {
    status = ApplyPatchPayload(payload, old_bytes, line.size, &made);
  }
  unsigned char made_digest[kSha256Size];
  if (built.problem.empty() && status != kPayloadDone) {
    built.problem = std::string("it does not decode: ") + PayloadStatusText(status);
  } else if (built.problem.empty() && (made.size() != line.size || !Sha256Of(made, made_digest) ||
                                       memcmp(made_digest, line.new_digest, kSha256Size) != 0)) {
    built.problem = "it builds other bytes than the record's";
  }
  game->built.push_back(built);
}

}  // namespace

void CheckGame(const std::string& medium_dir, const std::string& game_dir,
               const CheckReport& report, GameReport* game) {
  *game = GameReport();
  MediumListingScope listing;
  if (report.hash_list == "absent") {
    game->verdict = "none";
    return;
  }
  HeldList list;
  HeldRecord record;
  if (!HoldList(medium_dir, &list) || !HoldRecord(medium_dir, list, &record, &game->record)) {
    return;
  }
  KnownVersions known = {};
  if (game->record) known = Known(record);
  Identification id;
  StartIdentification(&id, &known, record.carried.data());
  // The carried files: every entry the copy takes, each hashed whole.
  for (const CopyItem& item : report.copy) {
    if (item.refused) continue;
    const char* entry = settings.files[item.entry].name;
    unsigned char new_digest[kSha256Size];
    std::string path = GameSpelling(entry);
    bool stored = Listed(list, ListSpelling(entry), new_digest) == kHashListed;
    // An entry the list does not vouch for, and no payload builds: the
    // updater refuses the medium.
    if (!stored && !PayloadDigest(record, path, new_digest)) {
      *game = GameReport();
      return;
    }
    std::string found;
    uint64_t size = 0;
    unsigned char digest[kSha256Size] = {};
    GameFileFound look = LookAtGame(game_dir, entry, &found, &size);
    // As the updater: a file it cannot read whole matches nothing.
    look = Hashed(look, found, digest);
    FileJudgement judged =
        JudgeCarriedFile(&id, path.data(), path.size(), new_digest, look, digest);
    if (judged == kFileKept) game->keep.push_back(path);
    if (judged == kFileNew || judged == kFileKept) continue;
    game->copy.push_back(path);
    (judged == kFileMissing ? game->add : game->replace).push_back(path);
    if (judged == kFileUnknown) game->unmatched.push_back(path);
    if (judged != kFileUnknown)
      BuildFile(medium_dir, record, path, look, found, digest, stored, game);
  }
  JudgeUncarried(game_dir, &id, game);
  IdentifyOutcome outcome = IdentificationOutcome(&id);
  // Only patches carry a file, and none fits the game's bytes: refused
  // before anything is written.
  if (outcome == kIdentifyUpdate && !game->lacking.empty()) outcome = kIdentifyRefuse;
  game->verdict = outcome == kIdentifyRefuse    ? "refuse"
                  : outcome == kIdentifyApplied ? "applied"
                                                : "update";
  for (size_t v = 0; v < known.version_count; ++v) {
    std::string label =
        record.bytes.substr(record.versions[v].label_offset, record.versions[v].label_length);
    if (VersionMatches(&id, v)) game->versions.push_back(label);
    if (VersionSeen(&id, v)) game->between.push_back(label);
  }
  if (!game->versions.empty()) game->between.clear();
}
