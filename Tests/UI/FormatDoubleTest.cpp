// Writing one number through a format from the mark-up: only formats of exactly one double are
// used; any other format writes nothing.
#include <gtest/gtest.h>

#include <string>

#include "UI/FormatDouble.h"

namespace qen {
namespace {

std::string text(const CString& s) { return reinterpret_cast<const char*>(s.convertToASCII().narrowData()); }

TEST(FormatDouble, FormatsOfOneDoubleAreWrittenByPrintfRules) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {{"%1.0f", 30.0, "30"},    {"%.2f dB", -1.5, "-1.50 dB"}, {"%%%+05.1f", 2.25, "%+02.2"},
               {"%lf", 0.5, "0.500000"}, {"%g Hz", 440.0, "440 Hz"},    {"x%-6.1ey", 1000.0, "x1.0e+03y"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(isOneDoubleFormat(CString(c.format))) << c.format;
    EXPECT_EQ(text(formatDouble(CString(c.format), c.value)), c.expected) << c.format;
  }
}

TEST(FormatDouble, OtherFormatsWriteNothing) {
  for (const char* format : {"%s", "%d", "%f %f", "%*f", "%.*f", "plain", "", "%", "100%", "%n", "%Lf", "%5"}) {
    EXPECT_FALSE(isOneDoubleFormat(CString(format))) << format;
    EXPECT_EQ(text(formatDouble(CString(format), 1.0)), "") << format;
  }
}

TEST(FormatDouble, LongResultsAreCutAt127Characters) {
  EXPECT_EQ(text(formatDouble(CString("%0200.1f"), 1.0)).size(), 127u);
}

}  // namespace
}  // namespace qen
