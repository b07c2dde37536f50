// Calendar time: the fixed ctime form in the local time zone (TZ fixed by the test), English
// whatever the locale, a time the C library cannot break down, and the seam tests set.
#include "Platform/CalendarTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace qen::test {
namespace {

class CalendarTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadZone = tz != nullptr;
    if (tz) savedZone = tz;
  }
  void TearDown() override {
    if (hadZone)
      setenv("TZ", savedZone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    clearCalendarTime();
  }
  static void zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  bool hadZone = false;
  std::string savedZone;
};

TEST_F(CalendarTime, TheLocalTimeTakesTheFixedCtimeForm) {
  struct Case {
    const char* tz;
    std::time_t seconds;
    const char* text;
  } cases[] = {
      {"UTC0", 739108800, "Thu Jun  3 12:00:00 1993\n"},
      {"XYZ-2", 739063800, "Thu Jun  3 01:30:00 1993\n"},  // two hours east of UTC: the next day
      {"UTC0", 1797149109, "Sun Dec 13 08:05:09 2026\n"},
  };
  for (const Case& c : cases) {
    zone(c.tz);
    EXPECT_EQ(formatCalendarTime(c.seconds), c.text) << c.tz << " " << c.seconds;
  }
}

TEST_F(CalendarTime, ATimeWithoutLocalTimeGivesNoText) {
  zone("UTC0");
  EXPECT_EQ(formatCalendarTime(std::time_t(LLONG_MAX)), "");
}

TEST_F(CalendarTime, TheSeamFixesTheTimeUntilCleared) {
  setCalendarTime(739108800);
  EXPECT_EQ(getCalendarTime(), 739108800);
  clearCalendarTime();
  const std::time_t now = std::time(nullptr);
  EXPECT_GE(getCalendarTime(), now);
}

}  // namespace
}  // namespace qen::test
