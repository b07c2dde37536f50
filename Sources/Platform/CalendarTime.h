#pragma once
// Calendar time, for the dates the interface shows or stores: the C library's clock and local
// time, behind a seam that tests set.
#include <ctime>
#include <string>

namespace qen {

/// Seconds since the epoch now (the C library's time), or the time a test fixed. Any thread.
std::time_t getCalendarTime() noexcept;
/// Fixes the time getCalendarTime reports at seconds (tests and tools). Any thread.
void setCalendarTime(std::time_t seconds) noexcept;
/// Lets getCalendarTime follow the system clock again.
void clearCalendarTime() noexcept;

/// The local time of seconds in the fixed form of the C library's ctime, with English names
/// whatever the locale: weekday, month, the day of the month right-aligned in two characters,
/// the time, the year and a line feed ("Thu Jun  3 12:00:00 1993\n"). Empty when the local
/// time of seconds cannot be computed.
std::string formatCalendarTime(std::time_t seconds);

}  // namespace qen
