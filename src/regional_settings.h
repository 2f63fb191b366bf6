// The user's regional settings for dates and times, and the rules that build
// them from the locale's items.
//
// The locale is asked item by item with Windows item numbers; whatever
// answers (GetLocaleInfoA on Windows, a translation of the C library's locale
// elsewhere) is kept apart from the rules here: fallbacks for failed queries,
// the composed time patterns and the rewriting of the short date pattern.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace kestrelmoor3 {

// Windows locale item numbers.
namespace locale_item {
inline constexpr std::uint32_t kFirstFullWeekdayName = 42;   // LOCALE_SDAYNAME1, Monday
inline constexpr std::uint32_t kFirstShortWeekdayName = 49;  // LOCALE_SABBREVDAYNAME1
inline constexpr std::uint32_t kFirstFullMonthName = 56;     // LOCALE_SMONTHNAME1
inline constexpr std::uint32_t kFirstShortMonthName = 68;    // LOCALE_SABBREVMONTHNAME1
inline constexpr std::uint32_t kDateSeparator = 29;          // LOCALE_SDATE
inline constexpr std::uint32_t kTimeSeparator = 30;          // LOCALE_STIME
inline constexpr std::uint32_t kShortDatePattern = 31;       // LOCALE_SSHORTDATE
inline constexpr std::uint32_t kLongDatePattern = 32;        // LOCALE_SLONGDATE
inline constexpr std::uint32_t kClock = 35;                  // LOCALE_ITIME, 0 = 12-hour
inline constexpr std::uint32_t kHourLeadingZero = 37;        // LOCALE_ITLZERO
inline constexpr std::uint32_t kMorningMarker = 40;          // LOCALE_S1159
inline constexpr std::uint32_t kAfternoonMarker = 41;        // LOCALE_S2359
inline constexpr std::uint32_t kCodePage = 4100;             // LOCALE_IDEFAULTANSICODEPAGE
inline constexpr std::uint32_t kMarkerPosition = 4101;       // LOCALE_ITIMEMARKPOSN, 0 = after
inline constexpr std::uint32_t kCalendarType = 4105;         // LOCALE_ICALENDARTYPE
}  // namespace locale_item

// Windows primary language numbers that change how the short date pattern is
// read.
inline constexpr std::uint16_t kLanguageChinese = 4;
inline constexpr std::uint16_t kLanguageJapanese = 17;
inline constexpr std::uint16_t kLanguageKorean = 18;

// Formats a Windows date picture ("gg", "yy", ...) in the locale's calendar
// with eras; platform::FormatAlternativeCalendarDate is one.
using EraFormatter = std::optional<std::string> (*)(const platform::LocalTime& time,
                                                    std::string_view picture);

// The length in bytes of the character that starts `text` (not empty) in
// Windows code page `code_page`: at least 1 and at most text.size(). Only the
// multibyte code pages of East Asia and UTF-8 have characters longer than one
// byte; 0 and every other code page have none.
std::size_t CharacterLength(std::uint32_t code_page, std::string_view text);

struct RegionalSettings {
  std::string short_date_pattern;
  std::string long_date_pattern;
  // Composed from the clock, the hour's leading zero and the marker position.
  std::string short_time_pattern;
  std::string long_time_pattern;
  std::string date_separator;  // one byte, or empty for none
  std::string time_separator;  // one byte, or empty for none
  std::string morning_marker;
  std::string afternoon_marker;
  std::array<std::string, 12> short_month_names;  // January first
  std::array<std::string, 12> full_month_names;
  std::array<std::string, 7> short_weekday_names;  // Sunday first
  std::array<std::string, 7> full_weekday_names;
  // Set only when the locale's calendar has eras; the era tokens of a pattern
  // are then filled by it, otherwise they are ordinary bytes.
  EraFormatter era_formatter = nullptr;
  // The code page of the texts above. Patterns are read character by
  // character, so that a trail byte of a multibyte character is never taken
  // for a token.
  std::uint32_t code_page = 0;
};

// Where the settings come from.
struct LocaleSource {
  // The item's text, or nothing when the query fails.
  std::function<std::optional<std::string>(std::uint32_t item)> query;
  std::uint16_t primary_language = 0;
  EraFormatter era_formatter = nullptr;
};

RegionalSettings BuildRegionalSettings(const LocaleSource& source);

// What stands when the locale gives nothing at all.
RegionalSettings FallbackRegionalSettings();

// The settings of the user's locale, asked of the platform; called once when
// the program starts.
RegionalSettings ReadRegionalSettings();

}  // namespace kestrelmoor3
