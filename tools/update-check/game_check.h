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
};

// Judges the folder game_dir against the medium in medium_dir, which report
// (from CheckMedium, the settings record still filled) describes. A file of
// the folder that cannot be read matches nothing, as in the updater.
void CheckGame(const std::string& medium_dir, const std::string& game_dir,
               const CheckReport& report, GameReport* game);
