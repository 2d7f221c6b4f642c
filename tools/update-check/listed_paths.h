// Whether the file of every entry the copy takes can be listed in
// update.sha256 as the updater looks it up.
#pragma once

#include "check_report.h"

// The medium's own files, which lie beside update.ini, as Windows compares
// names (lower case).
extern const char* const kMediumOwnNames[4];

// Reports each entry that the copy takes and whose listed path the updater's
// list reader refuses, whose bytes do not come back from UTF-8 through code
// page 932, or that would take the place of one of the medium's own files,
// and the PATH folder's own such faults once, at its line; marks those
// entries unlisted. Needs the copy plan.
void CheckListedPaths(CheckReport* report);
