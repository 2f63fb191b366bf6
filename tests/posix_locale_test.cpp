/*
 * Checks how strftime-style formats are turned into the numbered locale answers that the regional
 * settings are built from. Locale() fills a PosixTimeLocale by hand, so no row depends on the
 * locales installed on the machine. Most tests put such a locale through AnswerLocaleItem and
 * compare single items with a table. The last test runs the full path: the answers feed a
 * LocaleSource, BuildRegionalSettings makes patterns of them, and BuildTimestamp prints a fixed
 * moment.
 */
#include "posix_locale.h"

#include <gtest/gtest.h>

#include <string>

#include "locale_items.h"
#include "regional_settings.h"
#include "timestamp.h"

namespace kestrelmoor3 {
namespace {

namespace item = locale_item;
using Answer = std::optional<std::string>;
// A failed query is not the same as an empty answer: "%d%a" answers "" for the date separator
// because nothing stands between its conversions, while "%d. %m. %Y" fails because ". " is two
// bytes long.
constexpr std::nullopt_t kFails = std::nullopt;

// The 12-hour format matters only where a format uses "%r", which expands to it, so most callers
// leave it at its default.
PosixTimeLocale Locale(std::string name, std::string date_format, std::string time_format,
                       std::string time_format_ampm = "%I:%M:%S %p") {
  PosixTimeLocale locale;
  locale.name = std::move(name);
  locale.codeset = "UTF-8";
  locale.date_format = std::move(date_format);
  locale.time_format = std::move(time_format);
  locale.time_format_ampm = std::move(time_format_ampm);
  locale.morning_marker = "AM";
  locale.afternoon_marker = "PM";
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Index 0 is Sunday, as in tm_wday, while the numbered items start at Monday; the first weekday
  // item therefore reads index 1 and the seventh reads index 0.
  const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (std::size_t i = 0; i < 12; ++i) {
    locale.short_month_names[i] = months[i];
    // The made-up endings give "Janember" for the first month, which no table of English names
    // could supply, and "December" for the last.
    locale.full_month_names[i] = std::string(months[i]) + "ember";
  }
  for (std::size_t i = 0; i < 7; ++i) {
    locale.short_weekday_names[i] = days[i];
    locale.full_weekday_names[i] = std::string(days[i]) + "day";
  }
  return locale;
}

// Literal text comes out in double quotes, and a double quote itself in single quotes. Conversions
// that touch are parted by an empty pair of quotes: "%-d%d" must give d""dd, since a plain ddd
// would read as a short weekday name. The separator is the text between the first two conversions,
// provided it is at most one byte: "%a %e.%b %Y" gives the space, not the dot. The "(%d)" row
// needs the R"x( delimiter because its text contains the characters that would end a plain raw
// string.
TEST(PosixLocale, ShortDatePatternAndDateSeparator) {
  const struct {
    std::string date_format;
    Answer pattern;
    Answer separator;
  } cases[] = {
      {"%m/%d/%Y", R"(mm"/"dd"/"yyyy)", "/"},                     // en_US
      {"%d/%m/%y", R"(dd"/"mm"/"yy)", "/"},                       // en_GB
      {"%d.%m.%Y", R"(dd"."mm"."yyyy)", "."},                     // de_DE
      {"%Y年%m月%d日", R"(yyyy"年"mm"月"dd"日")", kFails},        // ja_JP
      {"%e.%m.%Y", R"(d"."mm"."yyyy)", "."},                      // bg_BG
      {"%a %e.%b %Y", R"(ddd" "d"."mmm" "yyyy)", " "},            // is_IS
      {"%A, %B %d, %Y", R"(dddd", "mmmm" "dd", "yyyy)", kFails},  // en_HK
      {"%d. %m. %Y", R"(dd". "mm". "yyyy)", kFails},              // sl_SI
      {"%Od-%Om-%Oy", R"(dd"-"mm"-"yy)", "-"},                    // or_IN
      {"%d/%m/%Ey", R"(dd"/"mm"/"yy)", "/"},                      // th_TH
      {"%D", R"(mm"/"dd"/"yy)", "/"},
      {"%F", R"(yyyy"-"mm"-"dd)", "-"},
      {"%h %d", R"(mmm" "dd)", " "},
      {"%e%d %m%b %y%Y", R"(d""dd" "mm""mmm" "yy""yyyy)", ""},
      {"%d%a", R"(dd""ddd)", ""},
      {"%Y", "yyyy", ""},
      {"", "", ""},
      {"%d%%%m 100%%", R"(dd"%"mm" 100%")", "%"},
      {"%d\"%m", R"(dd'"'mm)", "\""},
      {"%d'\"%m", R"(dd"'"'"'mm)", kFails},
      {"(%d)", R"x("("dd")")x", ""},
      // glibc's "-" flag drops the leading zero of the day and the month.
      {"%-d.%-m.%Y", R"(d"."m"."yyyy)", "."},  // cs_CZ
      {"%-d/%-m/%y", R"(d"/"m"/"yy)", "/"},    // hi_IN
      {"%-d%d%-m%m", R"(d""ddm""mm)", ""},
      {"%-Od.%-Om", R"(d"."m)", "."},
      // Conversions with no meaning in a date pattern, other flags, widths
      // and the "-" flag on anything else among them, fail the pattern but
      // still divide the separator.
      {"%d.%m.%Y %H", kFails, "."},
      {"%_d.%m.%Y", kFails, "."},
      {"%0d.%m", kFails, "."},
      {"%d.%^m", kFails, "."},
      {"%-e.%m", kFails, "."},
      {"%d.%m %-H", kFails, "."},
      {"%d.%m.%-y", kFails, "."},
      {"%--d.%m", kFails, "."},
      {"%-2d.%m", kFails, "."},
      {"%OC%Oy %b", kFails, ""},
      {"%d/%m/%10Y", kFails, "/"},
      {"%d/%", kFails, "/"},
      {"%r", kFails, "."},
      // Shift_JIS bytes in the literals are quoted as they stand.
      {"%Y\x94N%m\x8C\x8E%d\x93\xFA", "yyyy\"\x94N\"mm\"\x8C\x8E\"dd\"\x93\xFA\"", kFails},
  };
  for (const auto& c : cases) {
    // The dots of the 12-hour format show where the "%r" row gets its separator: "." can come only
    // from expanding "%r", as "%T" has colons. The pattern of that row still fails, because hours
    // have no place in a date pattern.
    const PosixTimeLocale locale = Locale("xx_XX.UTF-8", c.date_format, "%T", "%I.%M.%S %p");
    EXPECT_EQ(AnswerLocaleItem(locale, item::kShortDatePattern), c.pattern) << c.date_format;
    EXPECT_EQ(AnswerLocaleItem(locale, item::kDateSeparator), c.separator) << c.date_format;
  }
}

// The first hour conversion decides; "-" stands for a failed query.
TEST(PosixLocale, ClockLeadingZeroMarkerPositionAndTimeSeparator) {
  const struct {
    std::string time_format;
    std::string time_format_ampm;
    // Clock is "1" for 24 hours and "0" for 12, leading_zero is "1" for a two-digit hour, and
    // marker_position is "1" only when the marker comes before the hour. The separator is the text
    // of at most one byte between that hour and the minutes right after it, so "%H%M" gives "" but
    // "%H:%S" fails for want of minutes. In "%_H:%M %I" the flagged hour is passed over, "%I"
    // decides, and no minutes follow it.
    Answer clock, leading_zero, marker_position, separator;
  } cases[] = {
      {"%T", "", "1", "1", "0", ":"},             // en_GB
      {"%r", "%I:%M:%S %p", "0", "1", "0", ":"},  // en_US
      {"%H:%M:%S", "", "1", "1", "0", ":"},
      {"%H時%M分%S秒", "%p%I時%M分%S秒", "1", "1", "0", kFails},  // ja_JP
      {"%k:%M:%S", "", "1", "0", "0", ":"},                       // bg_BG
      {"%l:%M:%S %p", "", "0", "0", "0", ":"},                    // aa_DJ
      {"%I.%M.%S %p", "", "0", "1", "0", "."},                    // as_IN
      {"%p %I:%M:%S %Z", "", "0", "1", "1", ":"},                 // ta_IN
      {"%p%I.%M.%S %Z", "", "0", "1", "1", "."},                  // te_IN
      {"%Z %I:%M:%S %p", "", "0", "1", "0", ":"},                 // ar_AE
      {"%r", "%P %I:%M:%S", "0", "1", "1", ":"},                  // dv_MV
      {"%OH:%OM:%OS", "", "1", "1", "0", ":"},                    // fa_IR
      {"kl. %H.%M %z", "", "1", "1", "0", "."},                   // nb_NO
      {"%R", "", "1", "1", "0", ":"},                             // ff_SN
      {"%H%M", "", "1", "1", "0", ""},
      {"%H", "", "1", "1", "0", kFails},
      {"%H:%S", "", "1", "1", "0", kFails},
      {"%H%S", "", "1", "1", "0", kFails},
      {"%H:", "", "1", "1", "0", kFails},
      {"%H %p", "", "1", "1", "0", kFails},
      {"%H:%%%M", "", "1", "1", "0", kFails},
      {"%M:%S", "", kFails, kFails, kFails, kFails},
      {"%r", "", kFails, kFails, kFails, kFails},  // no 12-hour format
      {"%r", "%r", kFails, kFails, kFails, kFails},
      // glibc's "-" flag: the hour without its leading zero.
      {"%-H:%M:%S", "", "1", "0", "0", ":"},
      {"%-I.%M.%S %p", "", "0", "0", "0", "."},
      {"%p %-I:%M", "", "0", "0", "1", ":"},
      {"%-H:%M %I", "", "1", "0", "0", ":"},
      // Other flags, and the "-" flag on other hours, are no hour to read.
      {"%_H:%M %I", "", "0", "1", "0", kFails},
      {"%-k:%M %I", "", "0", "1", "0", kFails},
      {"%0H:%M", "", kFails, kFails, kFails, kFails},
  };
  for (const auto& c : cases) {
    // The slashes of the date format keep a date separator returned by mistake from passing for a
    // time separator.
    const PosixTimeLocale locale = Locale("xx_XX", "%d/%m/%Y", c.time_format, c.time_format_ampm);
    EXPECT_EQ(AnswerLocaleItem(locale, item::kClock), c.clock) << c.time_format;
    EXPECT_EQ(AnswerLocaleItem(locale, item::kHourLeadingZero), c.leading_zero) << c.time_format;
    EXPECT_EQ(AnswerLocaleItem(locale, item::kMarkerPosition), c.marker_position) << c.time_format;
    EXPECT_EQ(AnswerLocaleItem(locale, item::kTimeSeparator), c.separator) << c.time_format;
  }
}

TEST(PosixLocale, NamesMarkersAndFixedItems) {
  PosixTimeLocale locale = Locale("de_DE.UTF-8", "%d.%m.%Y", "%T");
  // Empty strings are passed on as answers here. What they mean is settled later by
  // BuildRegionalSettings, which keeps an empty marker but replaces an empty month name with the
  // English one.
  locale.morning_marker = "";
  locale.short_month_names[0] = "";
  const struct {
    std::uint32_t item;
    Answer answer;
  } cases[] = {
      {item::kFirstFullMonthName, "Janember"},
      {item::kFirstFullMonthName + 11, "December"},
      {item::kFirstShortMonthName, ""},
      {item::kFirstShortMonthName + 11, "Dec"},
      {item::kFirstFullWeekdayName, "Monday"},  // the items start at Monday
      {item::kFirstFullWeekdayName + 6, "Sunday"},
      {item::kFirstShortWeekdayName + 5, "Sat"},
      {item::kFirstShortWeekdayName + 6, "Sun"},
      {item::kMorningMarker, ""},
      {item::kAfternoonMarker, "PM"},
      {item::kLongDatePattern, kFails},
      {item::kCalendarType, "1"},
      {item::kCodePage, "65001"},
      {4104, kFails},
  };
  for (const auto& c : cases) EXPECT_EQ(AnswerLocaleItem(locale, c.item), c.answer) << c.item;

  // The codeset name selects the code page number, given as decimal text. ISO-8859-1 gets "0",
  // which is an answer and not a failed query.
  const struct {
    std::string codeset;
    std::string code_page;
  } code_pages[] = {{"SHIFT_JIS", "932"},
                    {"EUC-JP", "20932"},
                    {"GB18030", "54936"},
                    {"BIG5", "950"},
                    {"ISO-8859-1", "0"}};
  for (const auto& c : code_pages) {
    locale.codeset = c.codeset;
    EXPECT_EQ(AnswerLocaleItem(locale, item::kCodePage), c.code_page);
  }
}

// The formats given here are usable, so the failures can come only from the name. Even the
// calendar type, "1" for other locales, must fail. The settings then fall back to their English
// defaults, which is why the C locale prints "3/5/24 9:07:03 am" in the last test and not
// "03/05/24 09:07:03".
TEST(PosixLocale, TheCAndPosixLocalesHaveNoSettings) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8", ""}) {
    const PosixTimeLocale locale = Locale(name, "%m/%d/%y", "%H:%M:%S");
    for (const std::uint32_t number :
         {item::kShortDatePattern, item::kDateSeparator, item::kClock, item::kFirstFullMonthName,
          item::kMorningMarker, item::kCalendarType}) {
      EXPECT_EQ(AnswerLocaleItem(locale, number), kFails) << name << " " << number;
    }
  }
}

// The whole language part of the name has to match, with or without a territory, codeset or
// modifier: "ja" counts, but "jam_JM" does not although it starts with the same letters. Languages
// outside the Chinese, Japanese and Korean rows give 0.
TEST(PosixLocale, PrimaryLanguage) {
  const struct {
    std::string_view name;
    std::uint16_t language;
  } cases[] = {
      {"ja_JP.UTF-8", 17},  {"ja", 17},         {"ja_JP.SJIS@x", 17},
      {"zh_CN.GB18030", 4}, {"zh_TW", 4},       {"ko_KR", 18},
      {"jam_JM", 0},        {"en_US.UTF-8", 0}, {"C", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PrimaryLanguageOfLocale(c.name), c.language) << c.name;
}

// From the C library's strings to the banner's timestamp at 09:07:03.
TEST(PosixLocale, Timestamps) {
  // "%T" does not refer to the 12-hour format, so neither that format nor these markers may show
  // up in the expected "05/03/24 09:07:03".
  PosixTimeLocale en_gb = Locale("en_GB.UTF-8", "%d/%m/%y", "%T", "%l:%M:%S %P %Z");
  en_gb.morning_marker = "am";
  en_gb.afternoon_marker = "pm";
  PosixTimeLocale de_de = Locale("de_DE.UTF-8", "%d.%m.%Y", "%T", "");
  de_de.morning_marker = de_de.afternoon_marker = "";
  // The characters between hour and minutes are longer than one byte, so the time separator query
  // fails and the default ":" is used: the expected time is 09:07:03, without the characters of
  // the format.
  PosixTimeLocale ja_jp = Locale("ja_JP.UTF-8", "%Y年%m月%d日", "%H時%M分%S秒", "%p%I時%M分%S秒");
  ja_jp.morning_marker = "午前";
  ja_jp.afternoon_marker = "午後";
  // Shift_JIS: the katakana 83 67 ends in a "g" byte that must stay, while a
  // lone "g" of a Japanese pattern goes.
  PosixTimeLocale ja_sjis = Locale("ja_JP.SJIS", "%Y\x83\x67%m\x94N%d\x93\xFA g", "%H:%M:%S");
  // The codeset leads to code page 932, by which the settings know that 83 starts a double-byte
  // character and leave its 67 alone. Dropping the lone "g" leaves the space before it, hence two
  // spaces ahead of the time.
  ja_sjis.codeset = "SHIFT_JIS";

  const struct {
    PosixTimeLocale locale;
    // One expected text is split into two literals because a hex escape takes in every hex digit
    // that follows: \x67 directly before "03" would be read as a single, longer number.
    std::string expected;
  } cases[] = {
      {Locale("C", "%m/%d/%y", "%H:%M:%S"), "3/5/24 9:07:03 am"},
      {Locale("C.UTF-8", "%m/%d/%y", "%H:%M:%S"), "3/5/24 9:07:03 am"},
      {Locale("POSIX", "%m/%d/%y", "%H:%M:%S"), "3/5/24 9:07:03 am"},
      {Locale("en_US.UTF-8", "%m/%d/%Y", "%r"), "03/05/2024 09:07:03 AM"},
      {en_gb, "05/03/24 09:07:03"},
      {de_de, "05.03.2024 09:07:03"},
      {ja_jp, "2024年03月05日 09:07:03"},
      {ja_sjis,
       "2024\x83\x67"
       "03\x94N05\x93\xFA  09:07:03"},
      {Locale("bg_BG.UTF-8", "%e.%m.%Y", "%k:%M:%S"), "5.03.2024 9:07:03"},
      {Locale("ta_IN.UTF-8", "%-d/%-m/%y", "%p %I:%M:%S %Z"), "5/3/24 AM 09:07:03"},
      {Locale("cs_CZ.UTF-8", "%-d.%-m.%Y", "%H:%M:%S"), "5.3.2024 09:07:03"},
      {Locale("xx_XX.UTF-8", "%d.%m.%Y", "%-H:%M:%S"), "05.03.2024 9:07:03"},
      {Locale("xx_XX.UTF-8", "%d.%m.%Y", "%-I:%M:%S %p"), "05.03.2024 9:07:03 AM"},
  };
  // Day, month, hour, minute and second are all single digits, so each choice about a leading zero
  // shows in the output, and day and month differ, so a swapped order shows too. The final 2 is
  // Tuesday, counted from Sunday as 0.
  const platform::LocalTime time{2024, 3, 5, 9, 7, 3, 0, 2};
  for (const auto& c : cases) {
    LocaleSource source;
    // The lambda refers to the row instead of copying it, which holds because the source does not
    // outlive this pass of the loop.
    source.query = [&c](std::uint32_t number) { return AnswerLocaleItem(c.locale, number); };
    source.primary_language = PrimaryLanguageOfLocale(c.locale.name);
    EXPECT_EQ(BuildTimestamp(BuildRegionalSettings(source), time), c.expected) << c.locale.name;
  }
}

}  // namespace
}  // namespace kestrelmoor3
