// The numbers Windows gives the regional settings: the locale items the
// settings are asked for, and the primary languages that change how they are
// read. Every platform speaks them: on Windows they go to GetLocaleInfoA as
// they are, elsewhere the platform layer answers them from its own locale.
#pragma once

#include <cstdint>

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

}  // namespace kestrelmoor3
