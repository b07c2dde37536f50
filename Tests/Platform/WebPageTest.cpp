#include "Platform/WebPage.h"

#include <gtest/gtest.h>

namespace qen {
namespace {

struct AddressCase {
  const char* url;
  bool accepted;
};

TEST(WebPage, OnlyWebAddressesAreHandedOn) {
  // "true" stands in for the desktop's opener, so nothing is really shown.
  const AddressCase cases[] = {
      {"https://example.org/a?b=c", true},
      {"http://example.org", true},
      {"HTTPS://example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-h", false},
      {"", false},
      {"https://example.org/\nrm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(openWebPage(c.url, "true"), c.accepted) << c.url;
  EXPECT_FALSE(openWebPage(nullptr, "true"));
}

TEST(WebPage, AMissingOpenerIsReported) {
  EXPECT_FALSE(openWebPage("https://example.org", "kadrin-no-such-program"));
}

}  // namespace
}  // namespace qen
