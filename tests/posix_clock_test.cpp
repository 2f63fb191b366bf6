#include "posix_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>

namespace kestrelmoor3 {
namespace {

// The C library's own calendar is the judge: its first and last second,
// found by where gmtime_r stops breaking a clock down, are the moments
// given, with the year clamped as for any year past what an int holds.
TEST(NearestCountableMomentTest, IsWhereTheCLibrarysCalendarEnds) {
  if (sizeof(std::time_t) < 8) GTEST_SKIP() << "a 32-bit time_t ends in 2038";
  for (const bool past_the_end : {true, false}) {
    SCOPED_TRACE(past_the_end ? "past the end" : "before the start");
    std::int64_t countable = 0;
    std::int64_t beyond = past_the_end ? std::numeric_limits<std::int64_t>::max()
                                       : std::numeric_limits<std::int64_t>::min();
    std::tm broken_down{};
    while (countable + (past_the_end ? 1 : -1) != beyond) {
      const std::int64_t middle = countable + (beyond - countable) / 2;
      const auto clock = static_cast<std::time_t>(middle);
      if (gmtime_r(&clock, &broken_down) != nullptr) {
        countable = middle;
      } else {
        beyond = middle;
      }
    }
    const auto edge = static_cast<std::time_t>(countable);
    ASSERT_NE(gmtime_r(&edge, &broken_down), nullptr);

    const platform::LocalTime moment = NearestCountableMoment(past_the_end);
    EXPECT_EQ(moment.year,
              std::min<long long>(broken_down.tm_year + 1900LL, std::numeric_limits<int>::max()));
    EXPECT_EQ(moment.month, broken_down.tm_mon + 1);
    EXPECT_EQ(moment.day, broken_down.tm_mday);
    EXPECT_EQ(moment.hour, broken_down.tm_hour);
    EXPECT_EQ(moment.minute, broken_down.tm_min);
    EXPECT_EQ(moment.second, broken_down.tm_sec);
    EXPECT_EQ(moment.weekday, broken_down.tm_wday);
    EXPECT_EQ(moment.millisecond, past_the_end ? 999 : 0);
  }
}

}  // namespace
}  // namespace kestrelmoor3
