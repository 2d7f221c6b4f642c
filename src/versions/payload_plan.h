// How each entry's new file is made on a medium packed with deltas: the
// record's payload lines, indexed once, and the source chosen for each entry
// that must be written, from the game file the identification found.
#pragma once

#include <stddef.h>

#include "versions/identify.h"
#include "versions/payload_lines.h"

// Indexes the payload lines of a well-formed record; a null record has none.
// False when there are more than a medium may carry.
bool IndexPayloads(const char* record, size_t size);

// Whether update.sha256 names every payload that a payload line names.
bool PayloadsListed();

// Whether the record builds entry's file from payloads: it has payload
// lines for the entry's game spelling.
bool EntryHasPayloads(const char* entry);

// The digest of entry's new file: its line in update.sha256 when the medium
// holds it, else its payload lines'. False when neither names it.
bool NewFileDigest(const char* entry, unsigned char* digest);

// Every entry goes back to being copied as the medium holds it.
void ClearBuildChoices();

// Chooses how the entry at index (of the file list) is built for a game
// whose file was found so (digest read when kFoundFile), and keeps the
// choice.
BuildSource ChooseEntryBuild(int index, GameFileFound found, const unsigned char* digest);

// The payload line chosen for the entry at index; false when it is copied
// as the medium holds it.
bool EntryPayload(int index, PayloadLine* line);

// The payload's path below the medium (code page 932), for opening it
// relative to the medium and for naming it in a box.
bool PayloadPathOf(const PayloadLine& line, char* out, size_t size);

// The digest update.sha256 gives the payload; false when it names it not
// once.
bool PayloadListedDigest(const PayloadLine& line, unsigned char* digest);
