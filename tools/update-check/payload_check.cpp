/*
 * Checks each payload line of a version record against the medium. It compares the line with the
 * release's line for the same path, with the paths in the hash list, and with the payload file
 * itself: first its zstd frame header and, for whole-file payloads, a full decode and a SHA-256
 * comparison. CheckPayloads drives the work. It indexes the record's payload lines, and through
 * ReleaseFiles the release's files by path, then files each problem in the CheckReport under
 * update.versions with the line's number. FrameProblem runs on every payload it finds. Only whole
 * payloads go on to DecodeWholePayload, since a patch needs the game's old file.
 * DecodeWholePayload and ApplyPatchPayload both call StepPayload until the decoder leaves its
 * running states, each time feeding it the part of the payload it has not yet consumed.
 */
#include "payload_check.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "medium_files.h"
#include "sha256_bytes.h"
#include "versions/payload_lines.h"
#include "versions/version_record.h"

namespace {

constexpr char kVersionsName[] = "update.versions";

// kPayloadGoing and kPayloadChunkFull mean the decoder wants another StepPayload call; any other
// status, success or failure, ends the decode loops.
bool Running(PayloadStatus status) {
  return status == kPayloadGoing || status == kPayloadChunkFull;
}

std::string Piece(const std::string& record, size_t offset, size_t length) {
  return record.substr(offset, length);
}

std::string Digest(const unsigned char* digest) {
  return std::string(reinterpret_cast<const char*>(digest), kSha256Size);
}

// Gives a 1-based number by counting the line feeds before offset, so an offset just past the
// second '\n' gives 3. Each call scans from the start of the record.
int LineNumber(const std::string& record, size_t offset) {
  return 1 + static_cast<int>(std::count(record.begin(), record.begin() + offset, '\n'));
}

// digest holds the raw SHA-256 bytes, not hex, so it compares directly with
// Digest(line.new_digest).
struct ReleaseFile {
  std::string digest;  // 32 bytes
  uint64_t size;
};

std::map<std::string, ReleaseFile> ReleaseFiles(const std::string& record) {
  // The record size divided by kMinVersionFileLine, plus one, bounds how many file lines fit in
  // the record. ListReleaseFiles returns how many offsets it wrote, and resize drops the unused
  // slots.
  std::vector<size_t> lines(record.size() / kMinVersionFileLine + 1);
  lines.resize(ListReleaseFiles(record.data(), record.size(), lines.data(), lines.size()));
  std::map<std::string, ReleaseFile> files;
  for (size_t line : lines) {
    VersionFile file;
    ReadVersionFile(record.data(), line, &file);
    // Map assignment means a path given twice keeps the values of its later line.
    files[Piece(record, file.path_offset, file.path_length)] = {Digest(file.digest), file.size};
  }
  return files;
}

// What the frame's header and extent say, before any decoding: the checks
// that a patch, whose old file is not at hand, gets too.
const char* FrameProblem(const std::string& payload, const PayloadLine& line, const char** code) {
  // The size of the first frame must equal the whole payload. This rejects bytes after the frame
  // or a second frame, an error result covers truncation or no frame, and the frameType test
  // rejects skippable frames.
  size_t extent = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
  ZSTD_frameHeader header;
  if (ZSTD_isError(extent) || extent != payload.size() ||
      ZSTD_getFrameHeader(&header, payload.data(), payload.size()) != 0 ||
      header.frameType != ZSTD_frame) {
    *code = "payload-not-one-frame";
    return "is not exactly one zstd frame (truncated, another frame or bytes after it, or no "
           "frame at all)";
  }
  // A header without a content size is filed under the same code as a wrong size.
  if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
    *code = "payload-size-differs";
    return "does not record its content size in its header";
  }
  if (header.frameContentSize != line.size) {
    *code = "payload-size-differs";
    return "records another content size than the line's";
  }
  // The window limit depends on the line's kind: 2 to the power kWholeWindowLog for whole payloads
  // and kPatchWindowLog for the others. For example, a log of 23 allows a windowSize up to
  // 8388608.
  unsigned log = line.kind == kWholeLine ? kWholeWindowLog : kPatchWindowLog;
  if (header.windowSize > (uint64_t{1} << log)) {
    *code = "payload-window-too-large";
    return line.kind == kWholeLine ? "needs a window over 8 MB, which the updater refuses"
                                   : "needs a window over 1 GB, which the updater refuses";
  }
  // A dictID of 0 means the frame needs no dictionary.
  if (header.dictID != 0) {
    *code = "payload-not-one-frame";
    return "needs a dictionary, which the updater does not have";
  }
  return nullptr;
}

}  // namespace

PayloadStatus DecodeWholePayload(const std::string& payload, uint64_t size, std::string* out) {
  out->clear();
  // Output passes through a 1 MiB chunk. When the decoder reports the chunk full or the frame
  // done, the used bytes are appended to out and TakePayloadChunk hands the buffer back. If
  // StartZstdPayload already fails, the loop never runs and that status is returned.
  std::vector<unsigned char> chunk(1 << 20);
  PayloadDecode decode;
  PayloadStatus status =
      StartZstdPayload(&decode, payload.size(), size, chunk.data(), chunk.size());
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  while (Running(status)) {
    size_t taken = 0;
    // decode.consumed is how far the decoder has read, so each step gets the payload from there to
    // its end; taken is not read afterwards.
    size_t at = static_cast<size_t>(decode.consumed);
    status = StepPayload(&decode, bytes + at, payload.size() - at, &taken);
    // Appending on kPayloadDone as well keeps the last, partly filled chunk.
    if (status == kPayloadChunkFull || status == kPayloadDone) {
      out->append(reinterpret_cast<const char*>(chunk.data()), decode.out_used);
      TakePayloadChunk(&decode);
    }
  }
  return status;
}

PayloadStatus ApplyPatchPayload(const std::string& payload, const std::string& old_bytes,
                                uint64_t size, std::string* out) {
  // The output is sized to the expected size up front and the patch writes into it directly. With
  // size 0 the decoder gets a null pointer and length 0 instead of an address inside an empty
  // string.
  out->assign(static_cast<size_t>(size), '\0');
  PayloadDecode decode;
  unsigned char* new_bytes = reinterpret_cast<unsigned char*>(out->empty() ? nullptr : &(*out)[0]);
  PayloadStatus status = StartPatchPayload(&decode, payload.size(),
                                           reinterpret_cast<const unsigned char*>(old_bytes.data()),
                                           old_bytes.size(), new_bytes, out->size());
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  while (Running(status)) {
    size_t taken = 0;
    size_t at = static_cast<size_t>(decode.consumed);
    status = StepPayload(&decode, bytes + at, payload.size() - at, &taken);
  }
  return status;
}

// All running and done states read "decoded". The texts are written to follow "does not decode: "
// in CheckPayloads, and a value outside the enum gives "unknown".
const char* PayloadStatusText(PayloadStatus status) {
  switch (status) {
    case kPayloadGoing:
    case kPayloadChunkFull:
    case kPayloadDone:
      return "decoded";
    case kPayloadNotAFrame:
      return "not a zstd frame";
    case kPayloadNoContentSize:
      return "no content size in its header";
    case kPayloadWrongContentSize:
      return "another content size than the record's";
    case kPayloadWindowTooLarge:
      return "a window beyond the updater's limit";
    case kPayloadNeedsDictionary:
      return "a dictionary needed";
    case kPayloadCorrupt:
      return "damaged blocks or checksum";
    case kPayloadTruncated:
      return "cut short";
    case kPayloadTrailingBytes:
      return "bytes after its frame";
    case kPayloadPatchTooLarge:
      return "old and new file together beyond what the updater maps";
    case kPayloadNoContext:
      return "no decoding context";
  }
  return "unknown";
}

std::set<std::string> PayloadPaths(const std::string& record) {
  // ListPayloadLines returns how many line offsets it wrote into the kMaxPayloadLines + 1 slots,
  // and resize trims the rest.
  std::vector<size_t> lines(kMaxPayloadLines + 1);
  lines.resize(ListPayloadLines(record.data(), record.size(), lines.data(), lines.size()));
  std::set<std::string> paths;
  for (size_t at : lines) {
    PayloadLine line;
    ReadPayloadLine(record.data(), at, &line);
    paths.insert(Piece(record, line.path_offset, line.path_length));
  }
  return paths;
}

void CheckPayloads(const std::string& dir, const std::string& record,
                   const std::set<std::string>& listed_paths, CheckReport* report) {
  std::vector<size_t> lines(kMaxPayloadLines + 1);
  lines.resize(ListPayloadLines(record.data(), record.size(), lines.data(), lines.size()));
  const std::map<std::string, ReleaseFile> release = ReleaseFiles(record);
  for (size_t at : lines) {
    PayloadLine line;
    ReadPayloadLine(record.data(), at, &line);
    const int number = LineNumber(record, at);
    const std::string name = Piece(record, line.name_offset, line.name_length);
    const std::string path = Piece(record, line.path_offset, line.path_length);
    // Every problem from one line shares the line's number, error severity and update.versions as
    // its file.
    auto problem = [&](const char* code, const std::string& message) {
      report->problems.push_back({number, Severity::kError, code, message, kVersionsName});
    };
    auto file = release.find(path);
    // The line must build exactly the release's bytes and size for its path. A path the release
    // lacks is reported under the same code.
    if (file == release.end() || file->second.digest != Digest(line.new_digest) ||
        file->second.size != line.size) {
      problem("payload-not-release",
              "'" + name + "' builds '" + path +
                  "' with other bytes or another size than the release's line of it (or the "
                  "release has no such file)");
    }
    // The payload's file name is looked up as it stands among the paths the hash list gave.
    if (listed_paths.count(name) == 0) {
      problem("payload-not-listed", "'" + name +
                                        "' is not listed in update.sha256: nothing proves it, "
                                        "and the updater refuses the medium");
    }
    std::string found, payload;
    // A missing payload, a folder by that name, or a failed read ends this line's checks, because
    // nothing is left to examine.
    if (FindOnMedium(dir, name, &found) != MediumEntry::kFile || !ReadMediumFile(found, &payload)) {
      problem("payload-missing", "'" + name + "' is not a file on the medium");
      continue;
    }
    const char* code = nullptr;
    const char* why = FrameProblem(payload, line, &code);
    if (why != nullptr) {
      problem(code, "'" + name + "' " + why);
      // A bad frame skips decoding, because the decoder would refuse the same frame.
      continue;
    }
    // Checks on a patch stop after its frame: applying one needs the old file from a game folder.
    if (line.kind != kWholeLine) continue;
    std::string built;
    unsigned char digest[kSha256Size];
    // Decoding catches damaged blocks and a wrong length. A failure to hash counts the same as a
    // mismatched digest.
    PayloadStatus status = DecodeWholePayload(payload, line.size, &built);
    if (status != kPayloadDone) {
      problem("payload-corrupt", "'" + name + "' does not decode: " + PayloadStatusText(status));
    } else if (!Sha256Of(built, digest) || memcmp(digest, line.new_digest, kSha256Size) != 0) {
      problem("payload-builds-other-bytes",
              "'" + name + "' decodes to other bytes than the line's SHA-256 of '" + path + "'");
    }
  }
}
