/*
 * Makes zstd frames with the library's own compressor: a whole-file frame streamed from disk in
 * chunks, and a patch frame that compresses the new bytes against the old bytes as a prefix. Both
 * start from one context setup with a fixed level, content size and checksum, and no dictionary
 * id. Each call creates and frees its own context. ReadWholeFile loads both sides of a patch and
 * refuses a file whose length differs from the size given.
 */
#include "payload_compress.h"

#include <thread>

#include <zstd.h>

#include "payload/payload_limits.h"
#include "payload_choice.h"
#include "tree_files.h"

namespace {

constexpr int kLevel = 19;

// Returns false untouched for a success code; on an error code it fills *error with the step's
// name and zstd's message.
bool Failed(size_t result, const char* what, std::string* error) {
  if (!ZSTD_isError(result)) return false;
  *error = std::string("zstd: ") + what + ": " + ZSTD_getErrorName(result);
  return true;
}

// A context with what every payload shares. A library built without
// threads refuses workers; it then compresses on this thread.
ZSTD_CCtx* NewContext(unsigned window_log, std::string* error) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == nullptr) {
    *error = "zstd: no memory for a compression context";
    return nullptr;
  }
  unsigned cores = std::thread::hardware_concurrency();
  // The worker count's result is not checked, so a library that refuses workers still yields a
  // usable context.
  if (cores > 1) ZSTD_CCtx_setParameter(cctx, ZSTD_c_nbWorkers, static_cast<int>(cores));
  if (Failed(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kLevel), "level", error) ||
      Failed(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, static_cast<int>(window_log)), "window",
             error) ||
      Failed(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1), "content size", error) ||
      Failed(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1), "checksum", error) ||
      Failed(ZSTD_CCtx_setParameter(cctx, ZSTD_c_dictIDFlag, 0), "dictionary id", error)) {
    ZSTD_freeCCtx(cctx);
    return nullptr;
  }
  return cctx;
}

}  // namespace

bool CompressorAvailable(std::string*) {
  return true;
}

bool ReadWholeFile(const std::string& path, uint64_t size, std::string* bytes) {
  FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  bytes->resize(static_cast<size_t>(size));
  // The extra fgetc must hit end of file, so a file that grew beyond size fails as surely as one
  // that shrank.
  bool ok = fread(&(*bytes)[0], 1, bytes->size(), file) == bytes->size() && fgetc(file) == EOF;
  fclose(file);
  return ok;
}

bool MakeWholeFrame(const std::string& path, uint64_t size, std::string* frame,
                    std::string* error) {
  frame->clear();
  FILE* file = OpenFile(path, "rb");
  if (file == nullptr) {
    *error = "cannot read " + path;
    return false;
  }
  ZSTD_CCtx* cctx = NewContext(kWholeWindowLog, error);
  bool ok = cctx != nullptr && !Failed(ZSTD_CCtx_setPledgedSrcSize(cctx, size), "size", error);
  std::string in(ZSTD_CStreamInSize(), '\0');
  std::string out(ZSTD_CStreamOutSize(), '\0');
  uint64_t read_so_far = 0;
  bool ended = false;
  // Streamed: a game's archive may be larger than memory allows twice over.
  while (ok && !ended) {
    size_t got = fread(&in[0], 1, in.size(), file);
    read_so_far += got;
    if (got < in.size() && ferror(file)) {
      *error = "cannot read " + path;
      ok = false;
      break;
    }
    // A short read without an error is end of file. A file that is an exact multiple of the buffer
    // ends on a later read of 0 bytes, which still closes the frame.
    bool last = got < in.size();
    // Compares bytes read with the pledged size: more at any point, or fewer at the end, means the
    // file changed after it was measured.
    if (read_so_far > size || (last && read_so_far != size)) {
      *error = path + " changed while it was packed";
      ok = false;
      break;
    }
    ZSTD_inBuffer input = {in.data(), got, 0};
    ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
    size_t left = 1;
    // With ZSTD_e_end, loops until nothing is left to flush. Otherwise it loops only until this
    // chunk's input is consumed.
    while (ok && (last ? left != 0 : input.pos < input.size)) {
      ZSTD_outBuffer output = {&out[0], out.size(), 0};
      left = ZSTD_compressStream2(cctx, &output, &input, mode);
      ok = !Failed(left, "compress", error);
      frame->append(out.data(), output.pos);
    }
    ended = last;
    // Checked after every chunk, so compression stops as soon as the frame is no smaller than the
    // file.
    if (ok && frame->size() >= size) {
      frame->clear();  // no gain: the file is carried as it is
      break;
    }
  }
  fclose(file);
  ZSTD_freeCCtx(cctx);
  // Any failure leaves *frame empty, even after partial output.
  if (!ok) frame->clear();
  return ok;
}

bool MakePatchFrame(const std::string& old_bytes, const std::string& new_bytes, std::string* frame,
                    std::string* error) {
  // The window spans old plus new, so matches reach back from the end of the new bytes into the
  // start of the prefix.
  ZSTD_CCtx* cctx = NewContext(PatchWindowLog(old_bytes.size(), new_bytes.size()), error);
  bool ok = cctx != nullptr &&
            !Failed(ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1),
                    "long-distance matching", error) &&
            !Failed(ZSTD_CCtx_refPrefix(cctx, old_bytes.data(), old_bytes.size()), "prefix", error);
  if (ok) {
    // compressBound is the worst case for this input, so one ZSTD_compress2 call always has room.
    frame->resize(ZSTD_compressBound(new_bytes.size()));
    size_t made =
        ZSTD_compress2(cctx, &(*frame)[0], frame->size(), new_bytes.data(), new_bytes.size());
    ok = !Failed(made, "compress", error);
    frame->resize(ok ? made : 0);
  }
  ZSTD_freeCCtx(cctx);
  return ok;
}
