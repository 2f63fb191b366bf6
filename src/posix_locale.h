// Part of the POSIX platform layer: the C library's time locale
// (nl_langinfo) read as Windows locale items.
//
// platform_posix.cpp gathers the strings; the reading of them is here, where
// it needs no system header and can be tested with any locale's strings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelmoor3 {

// The LC_TIME strings, as nl_langinfo gives them.
struct PosixTimeLocale {
  std::string name;              // the LC_TIME locale's name, "C" for the C locale
  std::string codeset;           // the LC_TIME locale's character set ("UTF-8", ...)
  std::string date_format;       // D_FMT
  std::string time_format;       // T_FMT
  std::string time_format_ampm;  // T_FMT_AMPM
  std::string morning_marker;    // AM_STR
  std::string afternoon_marker;  // PM_STR
  std::array<std::string, 12> short_month_names;   // ABMON_1 ...
  std::array<std::string, 12> full_month_names;    // MON_1 ...
  std::array<std::string, 7> short_weekday_names;  // ABDAY_1 (Sunday) ...
  std::array<std::string, 7> full_weekday_names;   // DAY_1 (Sunday) ...
};

// The answer of Windows locale item `item` (LOCALE_SSHORTDATE = 31, ...), or
// nothing when the locale has none. The C and POSIX locales have no regional
// settings at all: every query fails.
//
// The formats are read conversion by conversion after %D, %F, %T, %R and %r
// are replaced by what they stand for and E and O modifiers are dropped:
// - short date: %Y yyyy, %y yy, %m mm, %d dd, %e d, %b %h mmm, %B mmmm,
//   %a ddd, %A dddd, %% a percent sign, and with glibc's "-" flag (no
//   padding) %-d d and %-m m; literal text is quoted. Any other conversion
//   (any other flag or a width included) fails the query.
// - date separator: the one byte between the first two conversions of D_FMT;
//   none when they touch or there are fewer than two.
// - clock, hour's leading zero, marker position and time separator: from the
//   first hour conversion of T_FMT (%H %-H %k 24-hour, %I %-I %l 12-hour;
//   %H %I with a leading zero; the marker first when %p or %P stands before
//   it; the one byte between it and a directly following %M).
// - code page: the Windows number of the character set, 0 for one that
//   Windows has no number for.
// - the long date pattern fails; the calendar is the Gregorian one (1).
std::optional<std::string> AnswerLocaleItem(const PosixTimeLocale& locale, std::uint32_t item);

// The Windows primary language told by a locale name such as "ja_JP.UTF-8":
// 4 for Chinese, 17 for Japanese, 18 for Korean; 0 for every other name, as
// no other language changes how the settings are read.
std::uint16_t PrimaryLanguageOfLocale(std::string_view locale_name);

}  // namespace kestrelmoor3
