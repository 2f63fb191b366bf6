// The banners as a user sees them: the limit, the label and the local date
// and time in the form the user's locale gives, under a clock frozen from
// outside.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace kestrelmoor3::e2e {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Builds, once per test process, a locale whose LC_TIME is `lc_time` (the
// body of a glibc locale source's LC_TIME section) and returns the folder to
// name in LOCPATH. Only LC_TIME is defined: the tests select it with
// LC_TIME alone.
std::string MadeUpLocaleFolder(const std::string& name, const std::string& lc_time) {
  static TempDir folder;
  static std::set<std::string> built;
  if (built.insert(name).second) {
    const auto source = folder / (name + ".source");
    WriteBytes(source, "comment_char %\nLC_TIME\n" + lc_time + "END LC_TIME\n");
    // -c: the other categories are missing on purpose.
    RunCommand({"localedef", "-c", LocaleByteOrderOption(), "-i", source.string(), "-f", "UTF-8",
                (folder / (name + ".UTF-8")).string()});
    if (ReadBytes(folder / (name + ".UTF-8") / "LC_TIME").empty()) {
      ADD_FAILURE() << "localedef could not build " << name;
    }
  }
  return folder.path().string();
}

// Names that show they came from the locale and not from the English
// fallbacks; 5 March 2024 is a Tuesday.
const std::string kMadeUpNames =
    "abday \"su\";\"mo\";\"tu\";\"we\";\"th\";\"fr\";\"sa\"\n"
    "day \"sunday\";\"monday\";\"tuesday\";\"wednesday\";\"thursday\";\"friday\";"
    "\"saturday\"\n"
    "abmon \"jan\";\"feb\";\"MAR\";\"apr\";\"may\";\"jun\";\"jul\";\"aug\";\"sep\";\"oct\";"
    "\"nov\";\"dec\"\n"
    "mon \"january\";\"february\";\"MARCH\";\"april\";\"may\";\"june\";\"july\";\"august\";"
    "\"september\";\"october\";\"november\";\"december\"\n"
    "d_t_fmt \"%a %d %b %Y %r\"\n";

std::string MadeUpLcTime(const std::string& d_fmt, const std::string& t_fmt,
                         const std::string& am_pm = "\"AM\";\"PM\"",
                         const std::string& t_fmt_ampm = "%I:%M:%S %p") {
  return kMadeUpNames + "d_fmt \"" + d_fmt + "\"\nt_fmt \"" + t_fmt + "\"\nam_pm " + am_pm +
         "\nt_fmt_ampm \"" + t_fmt_ampm + "\"\n";
}

// The two banners of a run with limit 100 whose clock stood at one time.
std::string Banners(const std::string& timestamp) {
  return StartBannerBeginning("100") + " " + timestamp + "\r\n" + EndBannerBeginning("100") + " " +
         timestamp + "\r\n";
}

Outcome RunAt(const std::string& when, const Environment& environment,
              const std::string& limit = "100") {
  const TempDir directory;
  return RunProgram({.arguments = {"primes.txt", limit},
                     .directory = directory.path(),
                     .environment = environment,
                     .prefix = FrozenClock(when)});
}

struct BannerCase {
  std::string what;
  Environment environment;
  std::string when;
  std::string timestamp;
  // Under Wine the settings are Wine's own, from its locale data (which need
  // not match Windows' in every detail); the C locale and every locale Wine
  // does not know have those of English (United States).
  std::string wine_timestamp;
  bool in_short_run = false;
};

void ExpectBanners(const std::vector<BannerCase>& cases) {
  for (const BannerCase& c : cases) {
    if (ShortRun() && !c.in_short_run) continue;
    SCOPED_TRACE(c.what + " at " + c.when);
    const Outcome outcome = RunAt(c.when, c.environment);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, Banners(UnderWine() ? c.wine_timestamp : c.timestamp));
  }
}

TEST(BannerTest, WithoutRegionalSettingsEveryFallbackStands) {
  const std::string unloadable = LocaleFolder({"de_DE.UTF-8"});
  ExpectBanners({
      {"no locale set", {}, "2024-03-05 09:07:03", "3/5/24 9:07:03 am", "3/5/2024 9:07:03 AM"},
      {"C", {{"LANG", "C"}}, "2024-03-05 09:07:03", "3/5/24 9:07:03 am", "3/5/2024 9:07:03 AM"},
      {"POSIX",
       {{"LC_ALL", "POSIX"}},
       "2024-03-05 09:07:03",
       "3/5/24 9:07:03 am",
       "3/5/2024 9:07:03 AM"},
      {"C.UTF-8",
       {{"LANG", "C.UTF-8"}},
       "2024-03-05 09:07:03",
       "3/5/24 9:07:03 am",
       "3/5/2024 9:07:03 AM"},
      {"a locale that cannot be loaded",
       {{"LOCPATH", unloadable}, {"LANG", "xx_YY.UTF-8"}},
       "2024-03-05 09:07:03",
       "3/5/24 9:07:03 am",
       "3/5/2024 9:07:03 AM"},
      {"afternoon", {}, "2024-03-05 15:04:05", "3/5/24 3:04:05 pm", "3/5/2024 3:04:05 PM"},
      {"noon", {}, "2024-03-05 12:00:00", "3/5/24 12:00:00 pm", "3/5/2024 12:00:00 PM"},
      {"half past midnight",
       {},
       "2024-03-05 00:30:05",
       "3/5/24 12:30:05 am",
       "3/5/2024 12:30:05 AM"},
      {"midnight: the date alone, no blank", {}, "2024-03-05 00:00:00", "3/5/24", "3/5/2024"},
      {"a second after midnight",
       {},
       "2024-03-05 00:00:01",
       "3/5/24 12:00:01 am",
       "3/5/2024 12:00:01 AM"},
      {"year 2000", {}, "2000-12-31 23:59:59", "12/31/00 11:59:59 pm", "12/31/2000 11:59:59 PM"},
  });
}

// The banners show the time of the user's zone (TZ). libfaketime takes the
// frozen time as local time in the program's zone, so each case's moment
// differs from UTC by the zone's offset, which moves the date in the last
// two.
TEST(BannerTest, ShowTheTimeOfTheUsersZone) {
  ExpectBanners({
      {"JST", {{"TZ", "JST-9"}}, "2024-03-05 09:07:03", "3/5/24 9:07:03 am", "3/5/2024 9:07:03 AM"},
      {"JST, the day before in UTC",
       {{"TZ", "JST-9"}},
       "2024-03-05 08:00:01",
       "3/5/24 8:00:01 am",
       "3/5/2024 8:00:01 AM"},
      {"EST, the day after in UTC",
       {{"TZ", "EST5"}},
       "2024-03-05 21:30:00",
       "3/5/24 9:30:00 pm",
       "3/5/2024 9:30:00 PM"},
  });
}

TEST(BannerTest, InstalledKindsOfLocale) {
  const std::string locales =
      LocaleFolder({"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"});
  const auto in = [&locales](const char* variable, const char* locale) {
    return Environment{{"LOCPATH", locales}, {variable, locale}};
  };
  ExpectBanners({
      {"en_US", in("LANG", "en_US.UTF-8"), "2024-03-05 09:07:03", "03/05/2024 09:07:03 AM",
       "3/5/2024 9:07:03 AM", kInShortRun},
      {"en_US", in("LANG", "en_US.UTF-8"), "2024-03-05 00:30:05", "03/05/2024 12:30:05 AM",
       "3/5/2024 12:30:05 AM"},
      {"en_US", in("LANG", "en_US.UTF-8"), "2024-03-05 00:00:00", "03/05/2024", "3/5/2024"},
      {"en_GB", in("LANG", "en_GB.UTF-8"), "2024-03-05 09:07:03", "05/03/24 09:07:03",
       "05/03/2024 09:07:03"},
      {"de_DE", in("LC_ALL", "de_DE.UTF-8"), "2024-03-05 09:07:03", "05.03.2024 09:07:03",
       "5.3.2024 09:07:03"},
      // Wine does not take its locale from LC_TIME.
      {"de_DE", in("LC_TIME", "de_DE.UTF-8"), "2024-03-05 21:07:03", "05.03.2024 21:07:03",
       "3/5/2024 9:07:03 PM"},
      {"ja_JP", in("LANG", "ja_JP.UTF-8"), "2024-03-05 09:07:03", "2024年03月05日 09:07:03",
       "2024/3/5 9:07:03", kInShortRun},
  });
}

// Under Wine, the user's own regional settings: the date picture and the
// calendar that the prefix's registry holds in place of the locale's (the
// key HKCU\Control Panel\International). Wine rewrites them all when a
// program starts under another locale than the last one did, so each case
// writes its own under its locale, in a prefix of the test's own that goes
// at its end. The texts are
// what Wine renders, which Windows itself is not here to confirm: under the
// Japanese calendar (3) Wine knows the Gregorian era alone, and writes gg
// as 西暦 twice. 5 March 2024 is a Tuesday, 2 March a Saturday.
TEST(BannerTest, TheUsersOwnDatePictureAndCalendar) {
  if (!UnderWine()) GTEST_SKIP() << "needs Wine's registry of regional settings";
  const OwnWinePrefix own_prefix;
  const std::string locales = LocaleFolder({"en_US.UTF-8", "ja_JP.UTF-8"});
  const struct {
    std::string locale;
    std::string calendar;
    std::string short_date;
    std::string when;
    std::string timestamp;  // UTF-8
  } cases[] = {
      {"en_US.UTF-8", "1", "ddd M/d/yyyy", "2024-03-05 09:07:03", "Tue 3/5/2024 9:07:03 AM"},
      {"en_US.UTF-8", "1", "dddd, d MMMM yyyy", "2024-03-02 00:00:00", "Saturday, 2 March 2024"},
      // The era name as gg, once: no more letters go to Windows' formatting
      // than the picture holds.
      {"ja_JP.UTF-8", "3", "gg yy/M/d", "2024-03-05 09:07:03", "西暦西暦 24/3/5 9:07:03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale + " " + c.short_date + " at " + c.when);
    const Environment environment = {{"LOCPATH", locales}, {"LANG", c.locale}};
    for (const auto& [name, value] :
         {std::pair{"iCalendarType", c.calendar}, std::pair{"sShortDate", c.short_date}}) {
      const Outcome set = RunWindowsCommand(
          {"reg.exe", "add", "HKCU\\Control Panel\\International", "/v", name, "/d", value, "/f"},
          {.environment = environment});
      ASSERT_EQ(set.exit_status, 0) << set.output << set.errors;
    }
    const Outcome outcome = RunAt(c.when, environment);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.errors, "");
    const std::string charset = c.locale.starts_with("ja_JP") ? "SHIFT_JIS" : "CP1252";
    EXPECT_EQ(outcome.output, Banners(Converted(c.timestamp, charset.c_str())));
  }
}

TEST(BannerTest, ShiftJisLocaleGivesTheSameDateInShiftJisBytes) {
  if (const auto why_not = WhyNoCharsetConversion()) GTEST_SKIP() << "needs " << *why_not;
  const std::string locales = LocaleFolder({"ja_JP.SJIS"});
  // 年 is 94 4E and 月 8C 8E: trail bytes that read as letters must not
  // become tokens.
  ExpectBanners({
      {"ja_JP.SJIS",
       {{"LOCPATH", locales}, {"LANG", "ja_JP.SJIS"}},
       "2024-03-05 09:07:03",
       Converted("2024年03月05日 09:07:03", "SHIFT_JIS"),
       "2024/3/5 9:07:03"},
  });
}

// Locales made for the purpose, each with a date and time format that
// exercises other conversions, separators, clocks and markers.
TEST(BannerTest, MadeUpLocalesExerciseOtherFormats) {
  KESTRELMOOR3_NEEDS_LINUX("the C library's LC_TIME (Wine has locale data of its own)");
  struct MadeUp {
    std::string name;
    std::string lc_time;
    std::string when;
    std::string timestamp;
  };
  const std::vector<MadeUp> cases = {
      // Day without zero, abbreviated month; 12-hour clock without zero,
      // "." between hour and minute, the marker after.
      {"xa_XA", MadeUpLcTime("%e-%b-%Y", "%l.%M.%S %p", "\"vorm.\";\"nachm.\""),
       "2024-03-05 15:07:03", "5-MAR-2024 3.07.03 nachm."},
      {"xa_XA", MadeUpLcTime("%e-%b-%Y", "%l.%M.%S %p", "\"vorm.\";\"nachm.\""),
       "2024-03-05 09:07:03", "5-MAR-2024 9.07.03 vorm."},
      // The marker before a 12-hour clock with zero.
      {"xb_XB", MadeUpLcTime("%Y/%m/%d", "%p %I:%M:%S"), "2024-03-05 15:04:05",
       "2024/03/05 PM 03:04:05"},
      {"xb_XB", MadeUpLcTime("%Y/%m/%d", "%p %I:%M:%S"), "2024-03-05 00:04:05",
       "2024/03/05 AM 12:04:05"},
      // Conversions that touch: no separators at all; 24 hours without zero.
      {"xc_XC", MadeUpLcTime("%d%m%Y", "%k%M%S"), "2024-03-05 09:07:03", "05032024 90703"},
      // Two day conversions that touch must stay two tokens; full names.
      {"xd_XD", MadeUpLcTime("%e%d.%B", "%H:%M:%S"), "2024-03-05 09:07:03", "505.MARCH 09:07:03"},
      {"xe_XE", MadeUpLcTime("%A, %d %b (%a)", "%H:%M:%S"), "2024-03-05 09:07:03",
       "tuesday, 05 MAR (tu) 09:07:03"},
      // A conversion without a counterpart: the fallback date pattern, with
      // the separator the format still gives.
      {"xf_XF", MadeUpLcTime("%j.%Y", "%H:%M:%S"), "2024-03-05 09:07:03", "3.5.24 09:07:03"},
      // No hour in the time format: the clock settings fall back (12-hour,
      // no zero, marker after), the markers still come from the locale.
      {"xg_XG", MadeUpLcTime("%m/%d/%y", "%M:%S", "\"a.m.\";\"p.m.\""), "2024-03-05 21:07:03",
       "03/05/24 9:07:03 p.m."},
      // %D and %r read as what they stand for.
      {"xh_XH", MadeUpLcTime("%D", "%r", "\"AM\";\"PM\"", "%I.%M.%S %p"), "2024-03-05 15:04:05",
       "03/05/24 03.04.05 PM"},
      // Empty markers stay empty: the blank before the marker remains.
      {"xi_XI", MadeUpLcTime("%F", "%I:%M:%S", "\"\";\"\""), "2024-03-05 15:04:05",
       "2024-03-05 03:04:05 "},
      // glibc's "-" flag (cs_CZ, hi_IN and others): day, month and hour
      // without the leading zero, on either clock.
      {"xl_XL", MadeUpLcTime("%-d.%-m.%Y", "%-H:%M:%S"), "2024-03-05 09:07:03", "5.3.2024 9:07:03"},
      {"xm_XM", MadeUpLcTime("%-m/%-d/%Y", "%-I:%M:%S %p"), "2024-03-05 15:04:05",
       "3/5/2024 3:04:05 PM"},
      // Literal text is copied as it stands, letters and quotes included; a
      // one-byte literal between hour and minute is the time separator.
      {"xj_XJ", MadeUpLcTime("day %d 'of' %m", "%Hh%M"), "2024-03-05 09:07:03",
       "day 05 'of' 03 09h07h03"},
  };
  for (const MadeUp& c : cases) {
    SCOPED_TRACE(c.name + " at " + c.when);
    const std::string folder = MadeUpLocaleFolder(c.name, c.lc_time);
    const Outcome outcome = RunAt(c.when, {{"LOCPATH", folder}, {"LC_TIME", c.name + ".UTF-8"}});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.output, Banners(c.timestamp));
  }
}

TEST(BannerTest, TimestampIsCutAt256Bytes) {
  KESTRELMOOR3_NEEDS_LINUX("the C library's LC_TIME (Wine has locale data of its own)");
  // localedef of this glibc fails on names much longer than 50 bytes.
  const std::string long_name(50, 'M');
  const std::string lc_time =
      "abday \"Sun\";\"Mon\";\"Tue\";\"Wed\";\"Thu\";\"Fri\";\"Sat\"\n"
      "day \"Sunday\";\"Monday\";\"Tuesday\";\"Wednesday\";\"Thursday\";\"Friday\";"
      "\"Saturday\"\n"
      "abmon \"Jan\";\"Feb\";\"Mar\";\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";\"Sep\";\"Oct\";"
      "\"Nov\";\"Dec\"\n"
      "mon \"January\";\"February\";\"" +
      long_name +
      "\";\"April\";\"May\";\"June\";\"July\";\"August\";\"September\";\"October\";"
      "\"November\";\"December\"\n"
      "d_t_fmt \"%c\"\nd_fmt \"%B|%B|%B|%B|%B|%B\"\nt_fmt \"%H:%M:%S\"\nam_pm \"AM\";\"PM\"\n"
      "t_fmt_ampm \"%I:%M:%S %p\"\n";
  const std::string folder = MadeUpLocaleFolder("xk_XK", lc_time);
  const Outcome outcome =
      RunAt("2024-03-05 09:07:03", {{"LOCPATH", folder}, {"LC_TIME", "xk_XK.UTF-8"}});
  std::string whole = long_name;
  for (int i = 1; i < 6; ++i) whole += "|" + long_name;
  whole += " 09:07:03";
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.output, Banners(whole.substr(0, 256)));
}

// A clock set so far ahead that its year no longer fits an int once 1900 is
// added: the banners still come, with the last year an int holds (the
// sanitizer build stops on an overflow there).
TEST(BannerTest, AClockPastTheLastCountableYearStillGivesBanners) {
  KESTRELMOOR3_NEEDS_LINUX("the C library's local time (Windows' own holds no such year)");
  if (const auto why_not = WhyNoFrozenClockPast2038()) GTEST_SKIP() << *why_not;
  const Outcome outcome = RunAt("+67767976233316800", {});
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.errors, "");
  // The year 2147483647 in the fallback pattern m/d/yy.
  EXPECT_TRUE(std::regex_match(outcome.output,
                               std::regex("[^\r\n]*/47[^\r\n]*\r\n[^\r\n]*/47[^\r\n]*\r\n")))
      << outcome.output;
  EXPECT_EQ(outcome.output.rfind(StartBannerBeginning("100"), 0), 0u);
}

// A clock the C library cannot break down into a date at all: the banners
// show the nearest moment it can, in every time zone, with the weekday that
// date falls on (a Wednesday at the end, a Thursday at the start).
TEST(BannerTest, AClockBeyondTheCalendarGivesItsNearestMoment) {
  KESTRELMOOR3_NEEDS_LINUX("the C library's local time (Windows' own holds no such year)");
  if (const auto why_not = WhyNoFrozenClockPast2038()) GTEST_SKIP() << *why_not;
  const std::string folder = MadeUpLocaleFolder("xw_XW", MadeUpLcTime("%a %d %b %Y", "%H:%M:%S"));
  const Environment weekdays = {{"LOCPATH", folder}, {"LC_TIME", "xw_XW.UTF-8"}};
  const struct {
    std::string clock;
    std::string time_zone;
    Environment environment;
    std::string timestamp;
  } cases[] = {
      {"+67768100000000000", "UTC", {}, "12/31/47 11:59:59 pm"},
      {"+67768100000000000", "<-14>+14", {}, "12/31/47 11:59:59 pm"},
      {"+67768100000000000", "JST-9", weekdays, "we 31 dec 2147483647 23:59:59"},
      {"-67768100000000000", "UTC", {}, "1/1/-48"},
      {"-67768100000000000", "JST-9", weekdays, "th 01 jan -2147481748"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock + " " + c.time_zone + " " + c.timestamp);
    Environment environment = c.environment;
    environment.emplace_back("TZ", c.time_zone);
    const Outcome outcome = RunAt(c.clock, environment);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, Banners(c.timestamp));
  }
}

TEST(BannerTest, BannersShowTheLimitAsParsed) {
  const struct {
    std::string argument;
    std::string shown;
  } cases[] = {{"-5", "-5"}, {"$10", "16"}, {"   25", "25"}, {"abc", "10000"}};
  const std::string date = UnderWine() ? "3/5/2024" : "3/5/24";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const Outcome outcome = RunAt("2024-03-05 00:00:00", {}, c.argument);
    EXPECT_EQ(outcome.output, StartBannerBeginning(c.shown) + " " + date + "\r\n" +
                                  EndBannerBeginning(c.shown) + " " + date + "\r\n");
  }
}

// On a console the start banner is there while the search still runs; the
// end banner follows only when it ends.
TEST(BannerTest, ConsoleShowsTheStartBannerAtOnce) {
  const TempDir directory;
  RunningProgram program({.arguments = {"primes.txt", "2147483647"},
                          .directory = directory.path(),
                          .output = Output::kTerminal,
                          .prefix = FrozenClock("2024-03-05 09:07:03")});
  const std::string shown = program.ReadUntil("\r\n");
  if (UnderWine()) {
    // Wine's console redraws the line on the terminal: with control
    // sequences around it and the label through the console's code page.
    EXPECT_NE(shown.find("Tolvane6(2147483647) "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 3/5/2024 9:07:03 AM\r\n"), std::string::npos) << shown;
  } else {
    EXPECT_EQ(shown, StartBannerBeginning("2147483647") + " 3/5/24 9:07:03 am\r\n");
  }
  EXPECT_TRUE(program.StillRunning());
  program.Kill();
}

}  // namespace
}  // namespace kestrelmoor3::e2e
