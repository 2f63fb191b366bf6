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

#include "locale_items.h"
#include "platform.h"

namespace kestrelmoor3 {

// Formats a Windows date picture ("gg", "yy", ...) in the locale's calendar
// with eras; platform::FormatAlternativeCalendarDate is one.
using EraFormatter = std::optional<std::string> (*)(const platform::LocalTime& time,
                                                    std::string_view picture);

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
  // character (see code_page.h), so that a trail byte of a multibyte
  // character is never taken for a token.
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
