#include "posix_clock.h"

#include <limits>

namespace kestrelmoor3 {
namespace {

// The C library's years: struct tm counts them from 1900 in an int.
constexpr long long kFirstYear = std::numeric_limits<int>::min() + 1900LL;
constexpr long long kLastYear = std::numeric_limits<int>::max() + 1900LL;

// 0 = Sunday .. 6 = Saturday, for a date of the proleptic Gregorian calendar.
// Counts days from 1 March of year 0 in 400-year cycles of 146097 days, so
// that the leap day ends a year.
int WeekdayOf(long long year, int month, int day) {
  const long long march_year = month <= 2 ? year - 1 : year;
  const long long cycle = (march_year >= 0 ? march_year : march_year - 399) / 400;
  const long long year_of_cycle = march_year - cycle * 400;
  const long long day_of_year = (153LL * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const long long day_of_cycle =
      year_of_cycle * 365 + year_of_cycle / 4 - year_of_cycle / 100 + day_of_year;
  // Day 0 of cycle 0, 1 March of the year 0, was a Wednesday.
  const long long weekday = (cycle * 146097 + day_of_cycle + 3) % 7;
  return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

}  // namespace

platform::LocalTime NearestCountableMoment(bool past_the_end) {
  platform::LocalTime time;
  if (past_the_end) {
    time.year = std::numeric_limits<int>::max();
    time.month = 12;
    time.day = 31;
    time.hour = 23;
    time.minute = 59;
    time.second = 59;
    time.millisecond = 999;
    time.weekday = WeekdayOf(kLastYear, time.month, time.day);
  } else {
    time.year = static_cast<int>(kFirstYear);
    time.month = 1;
    time.day = 1;
    time.weekday = WeekdayOf(kFirstYear, time.month, time.day);
  }
  return time;
}

}  // namespace kestrelmoor3
