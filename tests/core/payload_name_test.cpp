#include "versions/payload_name.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

// A payload is named in a box and opened by its path below the medium,
// with Windows' separator; a name that does not fit is cut and refused, so
// no shorter name (another payload) is ever opened.
TEST(PayloadName, MediumPathUsesBackslashesAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    size_t size;
    bool fits;
    const char* out;
  };
  const Case cases[] = {
      {"update.payloads/1.zst", 64, true, "update.payloads\\1.zst"},
      {"update.payloads/99999999.zst", 64, true, "update.payloads\\99999999.zst"},
      {"update.payloads/12.zst", 23, true, "update.payloads\\12.zst"},
      {"update.payloads/12.zst", 22, false, "update.payloads\\12.zs"},
      {"update.payloads/12.zst", 1, false, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(PayloadMediumPath(c.name, strlen(c.name), out, c.size), c.fits) << c.name << c.size;
    EXPECT_EQ(std::string(out), c.out) << c.name << c.size;
  }
}

// The record's name is not terminated: only its length counts.
TEST(PayloadName, ReadsOnlyTheNamesLength) {
  const char record[] = "update.payloads/7.zst 0123";
  char out[64];
  EXPECT_TRUE(PayloadMediumPath(record, 21, out, sizeof out));
  EXPECT_STREQ(out, "update.payloads\\7.zst");
}
