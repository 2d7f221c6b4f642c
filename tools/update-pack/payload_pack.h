// update-pack --delta: the payloads of every carried file, made in a folder
// beside the medium, and the form each file takes.
#pragma once

#include <stdint.h>

#include <string>

#include "pack_report.h"
#include "verify/hash_list.h"

// The folder on the medium that holds the payloads (kPayloadFolder without
// its '/'), and a payload's name there.
std::string PayloadFolderName();
std::string PayloadName(size_t number);

// Called now and then with the files done and the bytes read so far.
using PayloadProgress = void (*)(size_t files_done, size_t files, uint64_t bytes_done,
                                 uint64_t bytes);

// Makes the payloads of report->files in *folder (a new folder beside
// report->medium_dir, named 1.zst, 2.zst... as the medium names them,
// numbered along the record's payload lines, which come in path order) and
// sets each file's form, payload names and carried bytes. False, with
// *error, when a file cannot be read or the compressor fails; the folder is
// then gone.
bool MakePayloads(const std::string& new_dir, PackReport* report, std::string* folder,
                  PayloadProgress progress, std::string* error);

// The record's payload lines of report->files: for each path in byte
// order, its whole line, then its patch lines in byte order of the old
// digests.
std::string ComposePayloadLines(const PackReport& report);

// Reports what keeps the payloads off the medium: more payload lines than
// the updater indexes, or more lines of update.sha256 than it reads.
void CheckPayloadsFit(PackReport* report);
