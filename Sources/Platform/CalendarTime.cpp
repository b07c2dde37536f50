/*
 * Serves the calendar time either from the C library's clock or from a value a test fixed. Two
 * atomics hold that override, a flag and the seconds. formatCalendarTime renders seconds as
 * ctime-style text with English names, independent of the locale.
 */
#include "Platform/CalendarTime.h"

#include <atomic>
#include <cstdio>

namespace qen {

namespace {

std::atomic<bool> isFixed{false};
std::atomic<long long> fixedTime{0};

}  // namespace

std::time_t getCalendarTime() noexcept {
  if (isFixed.load()) return std::time_t(fixedTime.load());
  return std::time(nullptr);
}

void setCalendarTime(std::time_t seconds) noexcept {
  // The seconds are stored before the flag is raised, so a reader that sees the flag set also
  // reads these seconds.
  fixedTime.store(seconds);
  isFixed.store(true);
}

// The old seconds stay in fixedTime but are ignored until setCalendarTime runs again.
void clearCalendarTime() noexcept { isFixed.store(false); }

std::string formatCalendarTime(std::time_t seconds) {
  static const char* const Days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  // localtime_r fills the caller's struct instead of shared static storage; when it fails, the
  // result is an empty string.
  if (!localtime_r(&seconds, &local)) return {};
  // The indices are checked before they index Days and Months.
  if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) return {};
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %lld\n", Days[local.tm_wday],
                                   Months[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                   1900LL + local.tm_year);
  // A negative result (error) or one of 64 or more (truncated) gives an empty string.
  if (length <= 0 || length >= int(sizeof text)) return {};
  return std::string(text, std::size_t(length));
}

}  // namespace qen
