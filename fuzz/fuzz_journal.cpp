// Any bytes as the commit's journal, as the next run reads it: the reader
// stays within the input, and a journal it calls whole gives back lines
// that a writer makes into the very same bytes, each path one a commit may
// rename (inside the game folder).
#include <stdint.h>
#include <string.h>

#include "commit/journal.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  if (!JournalComplete(text, size)) return 0;
  static char rewritten[1 << 16];
  JournalWriter writer;
  StartJournal(&writer, rewritten, sizeof rewritten);
  size_t offset = 0;
  JournalLine line;
  char path[kMaxJournalPath + 1];
  while (NextJournalLine(text, size, &offset, &line)) {
    Check(offset <= size, "a line lies within the input");
    Check(line.length <= kMaxJournalPath, "a path fits an entry");
    Check(JournalPathAcceptable(line.path, line.length), "a path stays in the game folder");
    memcpy(path, line.path, line.length);
    path[line.length] = '\0';
    Check(strlen(path) == line.length, "no NUL inside a path");
    Check(AddJournalLine(&writer, line.op, path) || size > sizeof rewritten / 2,
          "the writer takes every line the reader gives");
  }
  if (size <= sizeof rewritten / 2) {
    Check(EndJournal(&writer), "the writer ends it");
    Check(writer.used == size && memcmp(rewritten, text, size) == 0,
          "a whole journal is the one its lines make");
  }
  return 0;
}
