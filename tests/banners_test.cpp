/*
 * Writes a start and an end banner to standard output on a recording platform and compares the
 * exact bytes, covering a negative limit in the morning and the largest 32-bit limit at midnight.
 */
#include "banners.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_platform.h"
#include "regional_settings.h"
#include "text_channel.h"

namespace kestrelmoor3 {
namespace {

TEST(Banners, OneLineWithLimitLabelAndTimestamp) {
  // Fixed settings keep the expected text independent of the machine's own locale.
  const RegionalSettings settings = FallbackRegionalSettings();
  const struct {
    bool start;
    std::int32_t limit;
    platform::LocalTime time;
    // At 0:00:00 the text ends with the date, with no blank before the line break.
    std::string expected;
  } cases[] = {
      {true,
       -5,
       {2024, 3, 5, 9, 7, 3, 0, 2},
       "Tolvane6(-5) \x8A\x4A\x8E\x6E 3/5/24 9:07:03 am\r\n"},
      {false,
       2147483647,
       {2024, 3, 5, 0, 0, 0, 0, 2},
       "Tolvane6(2147483647) \x8F\x49\x97\xB9 3/5/24\r\n"},
  };
  for (const auto& c : cases) {
    // Each case needs its own recording, since the writes must equal one single line.
    testing_platform::Recording& recording = testing_platform::FreshRecording();
    recording.kind = platform::FileKind::kCharacterDevice;
    recording.time = c.time;
    TextChannel standard_output(TextChannel::Kind::kStandardOutput);
    if (c.start) {
      WriteStartBanner(standard_output, c.limit, settings);
    } else {
      WriteEndBanner(standard_output, c.limit, settings);
    }
    EXPECT_EQ(TakeInOutResult(), 0u);
    // On a console the whole line goes out at once.
    EXPECT_EQ(recording.writes, std::vector<std::string>{c.expected});
  }
}

}  // namespace
}  // namespace kestrelmoor3
