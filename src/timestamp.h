// The local date and time as text, in the form the regional settings give.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform.h"
#include "regional_settings.h"

namespace kestrelmoor3 {

// The longest timestamp; whatever would go beyond is dropped.
inline constexpr std::size_t kMaxTimestampLength = 256;

// The short date pattern expanded; then, unless the hour, minute and second
// are all 0, a blank and the long time pattern expanded. Pattern tokens
// inside those two (c, t, ddddd, dddddd) add nothing there.
std::string BuildTimestamp(const RegionalSettings& settings, const platform::LocalTime& time);

// `pattern` expanded for `time`. A run of the same byte is one token
// ("ddDD" is "dd" then "DD"); letters are told apart without regard to case:
//   y yy: year of the century     yyy and longer: the year in four digits
//   m mm: month                   mmm: abbreviated, mmmm and longer: full name
//   n nn, or an m run after h: minute
//   d dd: day                     ddd / dddd: abbreviated / full weekday name
//   ddddd / dddddd and longer: the short / long date pattern
//   h hh: hour (12-hour after or before an am/pm token)
//   s ss: second                  z zz zzz: milliseconds
//   t / tt and longer: the short / long time pattern
//   c: the timestamp (as BuildTimestamp)
//   ampm: the locale's marker     am/pm, a/p: the pattern's own letters
//   aaa / aaaa: abbreviated / full weekday name
//   g e: era name and year within the era, in a calendar with eras
//   / and the colon: the date and time separators
//   text in '...' or "...": copied as it is; any other byte: copied.
// No length limit applies here.
std::string ExpandPattern(std::string_view pattern, const RegionalSettings& settings,
                          const platform::LocalTime& time);

}  // namespace kestrelmoor3
