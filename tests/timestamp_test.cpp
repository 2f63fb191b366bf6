/*
 * Checks, by exact output strings, how ExpandPattern turns a pattern, regional settings and a
 * local time into text, and how BuildTimestamp joins a date and a time. Pattern tests list rows
 * for ExpectExpansions, which expands them under one settings object. Distinct() supplies settings
 * whose names reveal the table and index they were read from; tests needing other separators, code
 * pages or era formatters change their own copy first. The BuildTimestamp tests compare whole
 * results, including the midnight rule and the length limit.
 */
#include "timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrelmoor3 {
namespace {

using platform::LocalTime;

// Tuesday, 5 March 2024.
LocalTime At(int hour, int minute, int second, int millisecond = 0) {
  // The last field is the weekday, counted from Sunday as 0, so Tuesday is 2. It is written by
  // hand and has to change together with the date.
  return {2024, 3, 5, hour, minute, second, millisecond, 2};
}

// Single-digit fields show whether a token pads. Month 3 and minute 7 differ, so an "m" run
// reveals which of the two it took.
const LocalTime kMorning = At(9, 7, 3, 45);
// Differs from kMorning in the hour alone: 21 on the 24-hour clock, 9 on the 12-hour clock.
const LocalTime kEvening = At(21, 7, 3, 45);

// Settings in which every name and pattern tells where it came from.
RegionalSettings Distinct() {
  // Fields not set below, such as the code page and the era formatter, keep their fallback values.
  RegionalSettings s = FallbackRegionalSettings();
  // This hyphen is plain text, not the "/" token, so "ddddd" would give 05-03 under another date
  // separator too.
  s.short_date_pattern = "dd-mm";
  s.long_date_pattern = "'L' d mmmm";
  s.short_time_pattern = "h:mm";
  s.long_time_pattern = "hh:mm:ss";
  // (Built as strings: GCC 12 warns wrongly about assigning short literals.)
  s.date_separator = std::string("-");
  s.time_separator = std::string(".");
  // The final dot tells these markers, which "ampm" prints, from the letters that "am/pm" takes
  // from the pattern itself.
  s.morning_marker = "AM.";
  s.afternoon_marker = "PM.";
  for (std::size_t i = 0; i < 12; ++i) {
    // Month names are numbered from 1 though the array starts at 0: March is index 2 and reads
    // "sm3".
    s.short_month_names[i] = "sm" + std::to_string(i + 1);
    s.full_month_names[i] = "fm" + std::to_string(i + 1);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    // Weekday names keep the array index, which matches the weekday field: "sw2" is Tuesday.
    s.short_weekday_names[i] = "sw" + std::to_string(i);
    s.full_weekday_names[i] = "fw" + std::to_string(i);
  }
  return s;
}

// Stands in for the platform's calendar with eras.
std::optional<std::string> BracketEra(const LocalTime&, std::string_view picture) {
  // The brackets show where each call's picture begins and ends, so two short runs cannot pass for
  // one long one.
  return std::string("<").append(picture).append(">");
}

struct PatternCase {
  std::string_view pattern;
  LocalTime time;
  std::string expected;
};

void ExpectExpansions(const RegionalSettings& settings, std::initializer_list<PatternCase> cases) {
  for (const PatternCase& c : cases) {
    // All rows fail at this same line, so the message names the pattern. EXPECT lets the remaining
    // rows run after a failure.
    EXPECT_EQ(ExpandPattern(c.pattern, settings, c.time), c.expected) << "pattern " << c.pattern;
  }
}

// One or two "y" give two digits, longer runs four, zero-padded: year 5 becomes "05" and "0005".
// Runs beyond the longest name form act like it, but five and six "d" select the short and long
// date patterns.
TEST(ExpandPattern, DateTokens) {
  ExpectExpansions(Distinct(), {
                                   {"y|yy|yyy|YYYYY", kMorning, "24|24|2024|2024"},
                                   {"yy yyyy", {5, 1, 9, 0, 0, 0, 0, 0}, "05 0005"},
                                   {"d/m/y", {2005, 3, 5, 0, 0, 0, 0, 6}, "5-3-05"},
                                   {"m|mm|mmm|mmmm|MMMMM", kMorning, "3|03|sm3|fm3|fm3"},
                                   {"m mm", {2024, 12, 25, 0, 0, 0, 0, 3}, "12 12"},
                                   {"d|dd|ddd|dddd", kMorning, "5|05|sw2|fw2"},
                                   {"aaa|AAAA|aaaaa", kMorning, "sw2|fw2|fw2"},
                                   {"ddddd|dddddd", kMorning, "05-03|L 5 fm3"},
                               });
}

// A "z" run pads to at most three digits: 5 ms gives "5", "05", "005". At 0:00:00.999 "c" still
// leaves the time out, since milliseconds do not count.
TEST(ExpandPattern, TimeTokens) {
  ExpectExpansions(Distinct(), {
                                   {"h|hh|hhh", kMorning, "9|09|09"},
                                   {"h|hh", kEvening, "21|21"},
                                   {"n|nn|nnn", kMorning, "7|07|07"},
                                   {"s|ss|sss", kMorning, "3|03|03"},
                                   {"z|zz|zzz|zzzz", kMorning, "45|45|045|045"},
                                   {"z|zz|zzz", At(9, 7, 3, 5), "5|05|005"},
                                   {"t|tt", kMorning, "9.07|09.07.03"},
                                   {"c", kMorning, "05-03 09.07.03"},
                                   {"c", At(0, 0, 0, 999), "05-03"},
                               });
}

// A token is a run of the same byte; case tells no token from another.
TEST(ExpandPattern, ARunIsOfTheSameByte) {
  // "ddDD" is two runs of two, hence 05 twice and no weekday name. In "aaAA" neither run reaches
  // three letters, so both are copied unchanged.
  ExpectExpansions(Distinct(), {
                                   {"ddDD", kMorning, "0505"},
                                   {"dD|Dd", kMorning, "55|55"},
                                   {"yyYY|mmMM", kMorning, "2424|0303"},
                                   {"hhHH:nN", kMorning, "0909.77"},
                                   {"ddddDDDD", kMorning, "fw2fw2"},
                                   {"aaAA|aAa|AAA", kMorning, "aaAA|aAa|sw2"},
                                   {"zzZ", At(9, 7, 3, 5), "055"},
                               });
  RegionalSettings settings = Distinct();
  settings.era_formatter = BracketEra;
  // "ggG" makes two formatter calls, and the picture arrives in lower case whatever the pattern's
  // case.
  ExpectExpansions(settings, {{"ggG eE", kMorning, "<gg><g> <y><y>"}});
}

// An "m" run means minutes when the letter token before it was an hour, what
// stands between them being no letter.
TEST(ExpandPattern, MonthOrMinute) {
  // In "hmmm" the run after the hour is minutes, which have no name form, so three letters still
  // give 07. A quoted x does not break the link to the hour, but a bare x does, and "m" is the
  // month again.
  ExpectExpansions(Distinct(), {
                                   {"h:m", kMorning, "9.7"},
                                   {"H:MM", kMorning, "9.07"},
                                   {"hmmm", kMorning, "907"},
                                   {"h'x'm h-m", kMorning, "9x7 9-7"},
                                   {"h x m", kMorning, "9 x 3"},
                                   {"h:m:s m", kMorning, "9.7.3 3"},
                                   {"m h", kMorning, "3 9"},
                               });
}

// The hour is on the 12-hour clock when an am/pm token stands before it, or
// when the first "a" outside quotes after it, before any further hour, starts
// one.
TEST(ExpandPattern, TwelveHourClock) {
  // In "h h ampm" the first hour's search stops at the second hour, so it prints 21 while the
  // second prints 9. In "h:mm ax AMPM" the first "a" starts no marker, which settles the hour as
  // 21 although PM. is still printed later. Hours 0 and 12 both show as 12.
  ExpectExpansions(Distinct(), {
                                   {"h ampm", At(0, 30, 0), "12 AM."},
                                   {"h ampm", At(12, 0, 0), "12 PM."},
                                   {"hh AMPM", At(13, 0, 0), "01 PM."},
                                   {"ampm h", kEvening, "PM. 9"},
                                   {"h am/pm", kEvening, "9 pm"},
                                   {"h AM/pm", kMorning, "9 AM"},
                                   {"h AM/pm", kEvening, "9 pm"},
                                   {"h a/P", kMorning, "9 a"},
                                   {"h a/P", kEvening, "9 P"},
                                   {"h 'am' x ampm", kEvening, "9 am x PM."},
                                   {"h:mm ax AMPM", kEvening, "21.07 ax PM."},
                                   {"h aaa ampm", kEvening, "21 sw2 PM."},
                                   {"h h ampm", kEvening, "21 9 PM."},
                                   {"h \"a/p", kEvening, "21 a/p"},
                                   {"h tt", kEvening, "21 21.07.03"},
                               });
}

TEST(ExpandPattern, SeparatorsQuotesAndOtherBytes) {
  RegionalSettings no_separators = Distinct();
  no_separators.date_separator.clear();
  no_separators.time_separator.clear();
  // An empty separator makes its token vanish, so day and month run together as 53.
  ExpectExpansions(no_separators, {{"d/m h:n", kMorning, "53 97"}});
  // A doubled quote is no escape: 'it''s' closes and reopens, giving "its". The other kind of
  // quote inside a section is plain text.
  ExpectExpansions(Distinct(), {
                                   {"d/m h:n", kMorning, "5-3 9.7"},
                                   {"'h' \"d\"", kMorning, "h d"},
                                   {"'it''s' \"'\" '\"'", kMorning, "its ' \""},
                                   {"d 'unclosed d", kMorning, "5 unclosed d"},
                                   {"x#!q a", kMorning, "x#!q a"},
                               });
}

TEST(ExpandPattern, EraTokensNeedACalendarWithEras) {
  RegionalSettings settings = Distinct();
  // With no formatter set, era letters are ordinary text and keep their case. This differs from a
  // formatter that returns nothing, tested below.
  ExpectExpansions(settings, {{"gg e G", kMorning, "gg e G"}});
  settings.era_formatter = BracketEra;
  // An "e" run is passed on as a "y" picture of the same length.
  ExpectExpansions(settings, {{"g gg ggg e ee eeee", kMorning, "<g> <gg> <ggg> <y> <yy> <yyyy>"}});
  // Where the platform cannot give the era, its tokens add nothing.
  settings.era_formatter = [](const LocalTime&, std::string_view) -> std::optional<std::string> {
    return std::nullopt;
  };
  ExpectExpansions(settings, {{"g-ee-x", kMorning, "--x"}});
}

// A trail byte of a double-byte character is no token, even where it looks
// like one.
TEST(ExpandPattern, DoubleByteCharactersAreCopiedWhole) {
  RegionalSettings shift_jis = Distinct();
  // The literals below are split before "d" and "5" because a hex escape would take those digits
  // as its own.
  shift_jis.code_page = 932;
  // 83 67 and 83 64 are two katakana; 0x67 is "g", 0x64 "d".
  ExpectExpansions(shift_jis, {{"\x83\x67\x83\x64"
                                "d",
                                kMorning,
                                "\x83\x67\x83\x64"
                                "5"},
                               {"'\x83\x64' d\x83", kMorning, "\x83\x64 5\x83"}});
  // Here 83 leads nothing, so the 64 after it is a "d" and joins the next one to form "dd", giving
  // 05.
  ExpectExpansions(Distinct(), {{"\x83\x64"
                                 "d",
                                 kMorning,
                                 "\x83"
                                 "05"}});
}

TEST(BuildTimestamp, DateThenTimeUnlessMidnight) {
  const RegionalSettings fallback = FallbackRegionalSettings();
  const struct {
    LocalTime time;
    std::string expected;
  } cases[] = {
      {At(9, 7, 3), "3/5/24 9:07:03 am"},   {At(0, 0, 0), "3/5/24"},
      {At(0, 0, 0, 999), "3/5/24"},         {At(0, 0, 1), "3/5/24 12:00:01 am"},
      {At(12, 0, 0), "3/5/24 12:00:00 pm"}, {At(23, 59, 59, 999), "3/5/24 11:59:59 pm"},
  };
  // One second past midnight brings the time back, as 12:00:01 am. The last case shows that 999 ms
  // are cut off, not rounded up.
  for (const auto& c : cases) EXPECT_EQ(BuildTimestamp(fallback, c.time), c.expected);
}

// The timestamp is the outer level and its two patterns the inner one:
// patterns met inside them add nothing.
TEST(BuildTimestamp, PatternsInsideItsPatternsAddNothing) {
  RegionalSettings settings = Distinct();
  // Of these tokens just "d" yields text; the four others leave their surrounding spaces behind,
  // hence four spaces before the bar.
  settings.short_date_pattern = "d c t ddddd dddddd|";
  settings.long_time_pattern = "h tt";
  EXPECT_EQ(BuildTimestamp(settings, kMorning), "5    | 9 ");
}

TEST(BuildTimestamp, HoldsAtMost256Bytes) {
  RegionalSettings settings = FallbackRegionalSettings();
  settings.short_date_pattern = "'" + std::string(250, 'x') + "'";
  // 250 bytes plus the 11 of " 9:07:03 am" make 261, so the cut at 256 keeps " 9:07:" of the time.
  EXPECT_EQ(BuildTimestamp(settings, kMorning),
            (std::string(250, 'x') + " 9:07:03 am").substr(0, 256));

  // Half a character is no use to anyone: it goes with the rest.
  settings.code_page = 932;
  // 255 bytes plus a two-byte character make 257. Cutting at 256 would leave the lead byte alone,
  // so the result ends at 255.
  settings.short_date_pattern = "'" + std::string(255, 'x') + "\x83\x67'";
  EXPECT_EQ(BuildTimestamp(settings, At(0, 0, 0)), std::string(255, 'x'));
}

}  // namespace
}  // namespace kestrelmoor3
