#include "regional_settings.h"

#include "code_page.h"

namespace kestrelmoor3 {
namespace {

// A text item is read into a buffer of 256 bytes with its terminating zero,
// so a longer value does not fit and the query fails.
constexpr std::size_t kLongestItemText = 255;

constexpr std::array<std::string_view, 12> kEnglishShortMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kEnglishFullMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kEnglishShortWeekdayNames = {"Sun", "Mon", "Tue", "Wed",
                                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kEnglishFullWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

class ItemReader {
 public:
  explicit ItemReader(const LocaleSource& source) : source_(source) {}

  std::optional<std::string> Text(std::uint32_t item) const {
    if (!source_.query) return std::nullopt;
    std::optional<std::string> answer = source_.query(item);
    if (answer && answer->size() > kLongestItemText) return std::nullopt;
    return answer;
  }

  std::string Text(std::uint32_t item, std::string_view fallback) const {
    return Text(item).value_or(std::string(fallback));
  }

  // One byte; a longer value does not fit and the query fails. An empty value
  // stands: there is no separator then.
  std::string Separator(std::uint32_t item, std::string_view fallback) const {
    std::optional<std::string> text = Text(item);
    if (!text || text->size() > 1) return std::string(fallback);
    return *text;
  }

  // Numeric items come as decimal text; text that is no number counts as 0.
  std::int64_t Number(std::uint32_t item, std::int64_t fallback) const {
    const std::optional<std::string> text = Text(item);
    if (!text) return fallback;
    std::string_view digits = *text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
      digits.remove_prefix(1);
    }
    // Ten digits hold every 32-bit value.
    if (digits.empty() || digits.size() > 10) return 0;
    std::int64_t value = 0;
    for (const char digit : digits) {
      if (digit < '0' || digit > '9') return 0;
      value = value * 10 + (digit - '0');
    }
    return negative ? -value : value;
  }

  // A name that fails or comes back empty is the English one.
  std::string Name(std::uint32_t item, std::string_view english) const {
    std::optional<std::string> text = Text(item);
    if (!text || text->empty()) return std::string(english);
    return *text;
  }

 private:
  const LocaleSource& source_;
};

bool IsSingleByte(char c, char lower) {
  return c == lower || c == lower - 'a' + 'A';
}

// Calls `visit(character)` for each character of `text`.
template <typename Visit>
void ForEachCharacter(std::string_view text, std::uint32_t code_page, Visit visit) {
  while (!text.empty()) {
    const std::size_t length = CharacterLength(code_page, text);
    visit(text.substr(0, length));
    text.remove_prefix(length);
  }
}

// For calendars with eras: the year becomes the year within the era ("yyyy"
// to "eeee", "yy" to "ee", "y" to "e") and "gg" the longer era name "ggg".
// As in the expander, a run of the same byte is one token: "gG" is two.
std::string RewriteForEras(std::string_view pattern, std::uint32_t code_page) {
  std::string rewritten;
  char g_byte = 0;
  std::size_t g_run = 0;
  const auto end_g_run = [&] {
    rewritten.append(g_run == 2 ? 3 : g_run, g_byte);
    g_run = 0;
  };
  ForEachCharacter(pattern, code_page, [&](std::string_view character) {
    if (character.size() == 1 && IsSingleByte(character[0], 'g')) {
      if (character[0] != g_byte) end_g_run();
      g_byte = character[0];
      ++g_run;
      return;
    }
    end_g_run();
    if (character.size() == 1 && IsSingleByte(character[0], 'y')) {
      rewritten += 'e';
    } else {
      rewritten += character;
    }
  });
  end_g_run();
  return rewritten;
}

// Without eras an era token would show as a bare letter; Chinese, Japanese
// and Korean patterns carry them, so they go. A trail byte that looks like a
// "g" belongs to its character and stays.
std::string RemoveEraNames(std::string_view pattern, std::uint32_t code_page) {
  std::string kept;
  ForEachCharacter(pattern, code_page, [&](std::string_view character) {
    if (character.size() != 1 || !IsSingleByte(character[0], 'g')) kept += character;
  });
  return kept;
}

bool HasEras(std::int64_t calendar_type) {
  return calendar_type >= 3 && calendar_type <= 5;
}

// The locale's own time format is not read: the time patterns are composed
// from the clock, the hour's leading zero and the marker position.
std::string ComposeTimePattern(bool twelve_hour, bool marker_first, bool leading_zero,
                               std::string_view minutes_and_seconds) {
  std::string pattern;
  if (twelve_hour && marker_first) pattern += "AMPM ";
  pattern += leading_zero ? "hh" : "h";
  pattern += minutes_and_seconds;
  if (twelve_hour && !marker_first) pattern += " AMPM";
  return pattern;
}

}  // namespace

RegionalSettings BuildRegionalSettings(const LocaleSource& source) {
  namespace item = locale_item;
  const ItemReader read(source);
  RegionalSettings settings;
  settings.code_page = static_cast<std::uint32_t>(read.Number(item::kCodePage, 0));

  settings.short_date_pattern = read.Text(item::kShortDatePattern, "m/d/yy");
  if (HasEras(read.Number(item::kCalendarType, 1))) {
    settings.short_date_pattern = RewriteForEras(settings.short_date_pattern, settings.code_page);
    settings.era_formatter = source.era_formatter;
  } else if (source.primary_language == kLanguageChinese ||
             source.primary_language == kLanguageJapanese ||
             source.primary_language == kLanguageKorean) {
    settings.short_date_pattern = RemoveEraNames(settings.short_date_pattern, settings.code_page);
  }
  settings.long_date_pattern = read.Text(item::kLongDatePattern, "mmmm d, yyyy");

  settings.date_separator = read.Separator(item::kDateSeparator, "/");
  settings.time_separator = read.Separator(item::kTimeSeparator, ":");
  settings.morning_marker = read.Text(item::kMorningMarker, "am");
  settings.afternoon_marker = read.Text(item::kAfternoonMarker, "pm");

  const bool twelve_hour = read.Number(item::kClock, 0) == 0;
  const bool marker_first = read.Number(item::kMarkerPosition, 0) != 0;
  const bool leading_zero = read.Number(item::kHourLeadingZero, 0) != 0;
  settings.short_time_pattern = ComposeTimePattern(twelve_hour, marker_first, leading_zero, ":mm");
  settings.long_time_pattern =
      ComposeTimePattern(twelve_hour, marker_first, leading_zero, ":mm:ss");

  for (std::uint32_t month = 0; month < 12; ++month) {
    settings.short_month_names[month] =
        read.Name(item::kFirstShortMonthName + month, kEnglishShortMonthNames[month]);
    settings.full_month_names[month] =
        read.Name(item::kFirstFullMonthName + month, kEnglishFullMonthNames[month]);
  }
  // The locale's weekdays run from Monday (its first item) to Sunday (its
  // seventh); the names are kept from Sunday on.
  for (std::uint32_t weekday = 0; weekday < 7; ++weekday) {
    const std::uint32_t offset = (weekday + 6) % 7;
    settings.short_weekday_names[weekday] =
        read.Name(item::kFirstShortWeekdayName + offset, kEnglishShortWeekdayNames[weekday]);
    settings.full_weekday_names[weekday] =
        read.Name(item::kFirstFullWeekdayName + offset, kEnglishFullWeekdayNames[weekday]);
  }
  return settings;
}

RegionalSettings FallbackRegionalSettings() {
  return BuildRegionalSettings(LocaleSource{});
}

RegionalSettings ReadRegionalSettings() {
  LocaleSource source;
  source.query = platform::QueryLocaleItem;
  source.primary_language = platform::LocalePrimaryLanguage();
  source.era_formatter = platform::FormatAlternativeCalendarDate;
  return BuildRegionalSettings(source);
}

}  // namespace kestrelmoor3
