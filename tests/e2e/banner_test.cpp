// The banners' date and time as a user sees them at a moment fixed from
// outside, in the user's regional settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace kestrelmoor3::e2e {
namespace {

std::string Banners(std::string_view limit, std::string_view time) {
  return StartBannerBeginning(limit) + " " + std::string(time) + "\r\n" +
         EndBannerBeginning(limit) + " " + std::string(time) + "\r\n";
}

// Natively the settings come from the C library's locale; under Wine from
// Wine's own locale data (for the C locale: English, United States), which
// need not match Windows' in every detail.
TEST(BannerTest, DateAndTimeFollowTheRegionalSettings) {
  const std::string locales =
      LocaleFolder({"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"});
  const struct {
    std::string locale;
    std::string linux_time;
    std::string wine_time;
  } cases[] = {
      {"C", "3/5/24 9:07:03 am", "3/5/2024 9:07:03 AM"},
      {"en_US.UTF-8", "03/05/2024 09:07:03 AM", "3/5/2024 9:07:03 AM"},
      {"en_GB.UTF-8", "05/03/24 09:07:03", "05/03/2024 09:07:03"},
      {"de_DE.UTF-8", "05.03.2024 09:07:03", "5.3.2024 09:07:03"},
      {"ja_JP.UTF-8", "2024年03月05日 09:07:03", "2024/3/5 9:07:03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const TempDir directory;
    const Outcome outcome = RunProgram({.arguments = {"out.txt", "10"},
                                        .directory = directory.path(),
                                        .environment = {{"LC_ALL", c.locale}, {"LOCPATH", locales}},
                                        .prefix = FrozenClock("2024-03-05 09:07:03")});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.output, Banners("10", UnderWine() ? c.wine_time : c.linux_time));
  }
}

// The clock's edges in the settings of the C locale: midnight shows the date
// alone, and the 12-hour clock shows 0 and 12 as 12.
TEST(BannerTest, MidnightAndNoonOnTheTwelveHourClock) {
  const struct {
    std::string moment;
    std::string linux_time;
    std::string wine_time;
  } cases[] = {
      {"2024-03-05 00:00:00", "3/5/24", "3/5/2024"},
      {"2024-03-05 00:30:05", "3/5/24 12:30:05 am", "3/5/2024 12:30:05 AM"},
      {"2024-03-05 12:00:00", "3/5/24 12:00:00 pm", "3/5/2024 12:00:00 PM"},
      {"2024-12-31 23:59:59", "12/31/24 11:59:59 pm", "12/31/2024 11:59:59 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    const TempDir directory;
    const Outcome outcome = RunProgram({.arguments = {"out.txt", "-5"},
                                        .directory = directory.path(),
                                        .prefix = FrozenClock(c.moment)});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.output, Banners("-5", UnderWine() ? c.wine_time : c.linux_time));
  }
}

}  // namespace
}  // namespace kestrelmoor3::e2e
