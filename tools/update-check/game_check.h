// What the updater would make of a player's game folder with this medium:
// the same judgement, on the same files, as update.exe.
#pragma once

#include <string>
#include <vector>

#include "check_report.h"

struct GameReport {
  // update: it copies the files in copy; applied: "already applied";
  // refuse: unmatched matched no known version; none: the medium has no
  // update.sha256, so the updater copies every file as before; unchecked:
  // the updater refuses the medium before it looks at the folder.
  std::string verdict = "unchecked";
  bool record = false;                 // the medium knows old versions
  std::vector<std::string> versions;   // labels the folder matches
  std::vector<std::string> between;    // none matched: the versions its files are of
  std::vector<std::string> unmatched;  // game paths (UTF-8, '/')
  std::vector<std::string> copy;       // game paths of the carried files not yet new or kept
  // The plan, as game paths: copy split into the files there (replaced) and
  // those missing (added); the files the release dropped that still hold a
  // version's bytes (removed); and the files the update leaves as the player
  // has them (kept): rewritable ones, and dropped ones the player changed.
  std::vector<std::string> replace;
  std::vector<std::string> add;
  std::vector<std::string> remove;
  std::vector<std::string> keep;
  // A medium with payloads: the files of copy that they build, each built
  // in memory as the updater would build it and compared with the record.
  struct Built {
    std::string path;     // game path
    std::string payload;  // update.payloads/<n>.zst
    std::string source;   // patch or whole
    std::string problem;  // empty when it built the record's bytes
  };
  std::vector<Built> built;
  // Files only patches carry, none of them made against the game's bytes:
  // the updater refuses the game for them.
  std::vector<std::string> lacking;
};

// Judges the folder game_dir against the medium in medium_dir, which report
// (from CheckMedium, the settings record still filled) describes. A file of
// the folder that cannot be read matches nothing, as in the updater.
void CheckGame(const std::string& medium_dir, const std::string& game_dir,
               const CheckReport& report, GameReport* game);
