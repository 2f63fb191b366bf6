/*
 * Checks how BuildRegionalSettings turns a locale's numbered answers into date and time patterns,
 * separators, names and a code page. Answering() makes a source from a small map in which a
 * missing item is a failed query, so a test lists only the items it is about and the rest fall
 * back to English defaults. The last test hands the settings on to BuildTimestamp and compares the
 * finished text.
 */
#include "regional_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "timestamp.h"

namespace kestrelmoor3 {
namespace {

namespace item = locale_item;
using Answers = std::map<std::uint32_t, std::string>;

// A locale that answers the given items and fails every other query.
LocaleSource Answering(Answers answers, std::uint16_t primary_language = 0) {
  LocaleSource source;
  // The lambda owns the map, so the source stays usable after this function returns.
  source.query = [answers = std::move(answers)](std::uint32_t number) {
    const auto found = answers.find(number);
    // The explicit optional gives both branches a common type; a plain string and nullopt have
    // none.
    return found == answers.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  source.primary_language = primary_language;
  return source;
}

// The tests never look at this text; they only ask whether the settings kept the formatter or
// dropped it.
std::optional<std::string> AnyEra(const platform::LocalTime&, std::string_view) {
  return "era";
}

TEST(RegionalSettings, EveryQueryFailing) {
  // The numeric items count as 0 when their queries fail, which means a 12-hour clock, no leading
  // zero and the marker after the time: "h:mm:ss AMPM".
  const RegionalSettings s = BuildRegionalSettings(Answering({}));
  EXPECT_EQ(s.short_date_pattern, "m/d/yy");
  EXPECT_EQ(s.long_date_pattern, "mmmm d, yyyy");
  EXPECT_EQ(s.long_time_pattern, "h:mm:ss AMPM");
  EXPECT_EQ(s.short_time_pattern, "h:mm AMPM");
  EXPECT_EQ(s.date_separator, "/");
  EXPECT_EQ(s.time_separator, ":");
  EXPECT_EQ(s.morning_marker, "am");
  EXPECT_EQ(s.afternoon_marker, "pm");
  EXPECT_EQ(s.short_month_names[0], "Jan");
  EXPECT_EQ(s.full_month_names[11], "December");
  EXPECT_EQ(s.short_weekday_names[0], "Sun");
  EXPECT_EQ(s.full_weekday_names[6], "Saturday");
  EXPECT_EQ(s.code_page, 0u);
  EXPECT_EQ(s.era_formatter, nullptr);
}

// A text item fills a 256-byte buffer with its terminating zero; an empty
// answer is an answer.
TEST(RegionalSettings, TextItems) {
  // With the zero byte, 255 characters fill the buffer exactly. One more makes the query count as
  // failed, so the default pattern is expected and not a shortened text.
  const std::string longest(255, 'x');
  EXPECT_EQ(
      BuildRegionalSettings(Answering({{item::kShortDatePattern, longest}})).short_date_pattern,
      longest);
  EXPECT_EQ(BuildRegionalSettings(Answering({{item::kShortDatePattern, longest + "x"}}))
                .short_date_pattern,
            "m/d/yy");
  EXPECT_EQ(BuildRegionalSettings(Answering({{item::kShortDatePattern, ""}})).short_date_pattern,
            "");
  EXPECT_EQ(BuildRegionalSettings(Answering({{item::kMorningMarker, ""}})).morning_marker, "");
  EXPECT_EQ(BuildRegionalSettings(Answering({{item::kLongDatePattern, "dddd"}})).long_date_pattern,
            "dddd");
}

// An answer of two bytes is refused whole, not cut to its first byte: ".." gives the default,
// while "" is kept and means no separator.
TEST(RegionalSettings, SeparatorsAreOneByte) {
  const struct {
    std::optional<std::string> answer;
    std::string expected;
  } cases[] = {{".", "."}, {"", ""}, {"..", "/"}, {std::nullopt, "/"}};
  for (const auto& c : cases) {
    Answers answers;
    // Without an answer the map stays empty, so both separator queries fail.
    if (c.answer) answers = {{item::kDateSeparator, *c.answer}, {item::kTimeSeparator, *c.answer}};
    const RegionalSettings s = BuildRegionalSettings(Answering(answers));
    EXPECT_EQ(s.date_separator, c.expected);
    // The expected column holds the date default "/"; where it applies, the time separator falls
    // back to ":" instead.
    EXPECT_EQ(s.time_separator, c.expected == "/" ? ":" : c.expected);
  }
}

TEST(RegionalSettings, TimePatternsFromClockLeadingZeroAndMarkerPosition) {
  // Any nonzero number switches an item on: a leading zero of "2" gives hh, and a clock of "-1"
  // means 24 hours. The marker position counts only on a 12-hour clock, so with clock "1" it adds
  // no AMPM.
  const struct {
    Answers answers;
    std::string long_time;
    std::string short_time;
  } cases[] = {
      {{{item::kClock, "1"}}, "h:mm:ss", "h:mm"},
      {{{item::kClock, "1"}, {item::kHourLeadingZero, "1"}}, "hh:mm:ss", "hh:mm"},
      {{{item::kClock, "1"}, {item::kMarkerPosition, "1"}}, "h:mm:ss", "h:mm"},
      {{{item::kMarkerPosition, "1"}}, "AMPM h:mm:ss", "AMPM h:mm"},
      {{{item::kClock, "0"}, {item::kHourLeadingZero, "2"}}, "hh:mm:ss AMPM", "hh:mm AMPM"},
      // Text that is no number counts as 0.
      {{{item::kClock, "yes"}, {item::kHourLeadingZero, "1x"}}, "h:mm:ss AMPM", "h:mm AMPM"},
      {{{item::kClock, "-1"}}, "h:mm:ss", "h:mm"},
  };
  for (const auto& c : cases) {
    const RegionalSettings s = BuildRegionalSettings(Answering(c.answers));
    EXPECT_EQ(s.long_time_pattern, c.long_time);
    EXPECT_EQ(s.short_time_pattern, c.short_time);
  }
}

// The locale's weekdays run from Monday to Sunday; the names are kept from
// Sunday on. Empty names are the English ones.
TEST(RegionalSettings, MonthAndWeekdayNames) {
  // Item offset i of the weekdays lands at index (i + 1) % 7: offset 0, "Montag", goes to index 1,
  // offset 5, "Sa", to index 6, and offset 6, "Sonntag", wraps round to index 0.
  const RegionalSettings s = BuildRegionalSettings(Answering({
      {item::kFirstFullMonthName, "Januar"},
      {item::kFirstFullMonthName + 11, ""},
      {item::kFirstShortMonthName + 2, "Mrz"},
      {item::kFirstFullWeekdayName, "Montag"},
      {item::kFirstFullWeekdayName + 6, "Sonntag"},
      {item::kFirstShortWeekdayName + 5, "Sa"},
      {item::kFirstShortWeekdayName + 6, ""},
  }));
  EXPECT_EQ(s.full_month_names[0], "Januar");
  EXPECT_EQ(s.full_month_names[1], "February");
  EXPECT_EQ(s.full_month_names[11], "December");
  EXPECT_EQ(s.short_month_names[2], "Mrz");
  EXPECT_EQ(s.full_weekday_names[1], "Montag");
  EXPECT_EQ(s.full_weekday_names[0], "Sonntag");
  EXPECT_EQ(s.short_weekday_names[6], "Sa");
  EXPECT_EQ(s.short_weekday_names[0], "Sun");
}

TEST(RegionalSettings, ShortDatePatternForCalendarsAndLanguages) {
  const struct {
    std::string pattern;
    std::string calendar_type;
    std::uint16_t language;
    std::uint32_t code_page;
    std::string expected;
    // Whether the era formatter is kept, which in these rows happens for calendar types 3, 4 and
    // 5. There each y becomes an e, and a run of two era letters grows to three while a single one
    // stays: "gg yyyy y" turns into "ggg eeee e". In the rows that lose their era letters, the
    // spaces around them remain.
    bool eras;
  } cases[] = {
      // Calendars with eras show the year within the era.
      {"gg yy/M/d", "3", kLanguageJapanese, 932, "ggg ee/M/d", true},
      {"gg yyyy y", "4", 0, 0, "ggg eeee e", true},
      {"g yy", "5", 0, 0, "g ee", true},
      // A run of the same byte is one token: "gG" is two short era names.
      {"gG yy GG", "3", 0, 0, "gG ee GGG", true},
      {"m/d/yy", "2", 0, 0, "m/d/yy", false},
      {"gg yy", "6", 0, 0, "gg yy", false},
      // Without eras, Chinese, Japanese and Korean patterns lose their era
      // letters, but never a trail byte of a double-byte character.
      {"gg yyyy/MM/dd G", "1", kLanguageJapanese, 932, " yyyy/MM/dd ", false},
      {"ggyy", "1", kLanguageChinese, 0, "yy", false},
      {"ggyy", "1", kLanguageKorean, 0, "yy", false},
      {"ggyy", "1", 9, 0, "ggyy", false},
      {"yyyy\x83\x67g", "1", kLanguageJapanese, 932, "yyyy\x83\x67", false},
      {"yyyy\x83\x67g", "1", kLanguageJapanese, 0, "yyyy\x83", false},
      {"\x83\x67gg yy", "3", kLanguageJapanese, 932, "\x83\x67ggg ee", true},
  };
  for (const auto& c : cases) {
    LocaleSource source = Answering({{item::kShortDatePattern, c.pattern},
                                     {item::kCalendarType, c.calendar_type},
                                     {item::kCodePage, std::to_string(c.code_page)}},
                                    c.language);
    // Set for every row, so a null formatter in the result can only mean that the settings dropped
    // it for lack of eras.
    source.era_formatter = AnyEra;
    const RegionalSettings s = BuildRegionalSettings(source);
    EXPECT_EQ(s.short_date_pattern, c.expected) << c.pattern;
    EXPECT_EQ(s.era_formatter != nullptr, c.eras) << c.pattern;
    EXPECT_EQ(s.code_page, c.code_page);
  }
}

// A numeric item (the code page here) is decimal text with an optional sign
// and at most ten digits; anything else counts as 0.
TEST(RegionalSettings, NumericItemsAreDecimalTextOrZero) {
  // A negative number wraps to 32 bits, so "-1" gives 4294967295. The limit is on digits and not
  // on value: "04294967295" would fit, but its eleven digits make it 0.
  const struct {
    std::string text;
    std::uint32_t expected;
  } cases[] = {
      {"932", 932},
      {"+932", 932},
      {"-1", 4294967295u},
      {"4294967295", 4294967295u},
      {"04294967295", 0},
      {"", 0},
      {"-", 0},
      {"93x", 0},
      {" 932", 0},
  };
  for (const auto& c : cases) {
    const RegionalSettings s = BuildRegionalSettings(Answering({{item::kCodePage, c.text}}));
    EXPECT_EQ(s.code_page, c.expected) << '"' << c.text << '"';
  }
}

// The settings and the timestamp together, as a user sees them at 09:07:03.
TEST(RegionalSettings, Timestamps) {
  // A time of exactly 00:00:00 leaves only the date, "3/5/24", whereas noon is printed in full. On
  // the 12-hour clock 0:30:05 becomes 12:30:05 AM and 12:00:00 is PM. In the last row the clock
  // query fails, so 21 hours become 09 with the afternoon marker in front, and the empty separator
  // joins the digits to "090703".
  const struct {
    Answers answers;
    platform::LocalTime time;
    std::string expected;
  } cases[] = {
      {{}, {2024, 3, 5, 9, 7, 3, 0, 2}, "3/5/24 9:07:03 am"},
      {{}, {2024, 3, 5, 0, 0, 0, 0, 2}, "3/5/24"},
      {{{item::kShortDatePattern, "yyyy/MM/dd"},
        {item::kDateSeparator, "/"},
        {item::kTimeSeparator, ":"},
        {item::kClock, "1"},
        {item::kHourLeadingZero, "0"}},
       {2024, 3, 5, 9, 7, 3, 0, 2},
       "2024/03/05 9:07:03"},
      {{{item::kShortDatePattern, "M/d/yyyy"},
        {item::kClock, "0"},
        {item::kMarkerPosition, "0"},
        {item::kMorningMarker, "AM"},
        {item::kAfternoonMarker, "PM"}},
       {2024, 3, 5, 0, 30, 5, 0, 2},
       "3/5/2024 12:30:05 AM"},
      {{{item::kShortDatePattern, "M/d/yyyy"},
        {item::kClock, "0"},
        {item::kMarkerPosition, "0"},
        {item::kMorningMarker, "AM"},
        {item::kAfternoonMarker, "PM"}},
       {2024, 3, 5, 12, 0, 0, 0, 2},
       "3/5/2024 12:00:00 PM"},
      {{{item::kShortDatePattern, "dd.MM.yyyy"},
        {item::kDateSeparator, "."},
        {item::kTimeSeparator, ""},
        {item::kMarkerPosition, "1"},
        {item::kHourLeadingZero, "1"},
        {item::kMorningMarker, "vorm."},
        {item::kAfternoonMarker, "nachm."}},
       {2024, 3, 5, 21, 7, 3, 0, 2},
       "05.03.2024 nachm. 090703"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildTimestamp(BuildRegionalSettings(Answering(c.answers)), c.time), c.expected);
  }
}

}  // namespace
}  // namespace kestrelmoor3
