// The journal on the disk, in the staging folder.
#pragma once

#include <stddef.h>

// Writes text under a name of its own, flushes it to the disk, then renames
// it to the journal: the journal's name stands only for a whole journal.
bool WriteJournalFile(const char* game_dir, const char* text, size_t size);

// Reads the journal into text (capacity bytes). False when there is none,
// or it cannot be read whole, or it is larger.
bool ReadJournalFile(const char* game_dir, char* text, size_t capacity, size_t* size);

// Removes the journal: the commit it describes is over.
void RemoveJournalFile(const char* game_dir);
