#include "banners.h"

#include <string>
#include <string_view>

#include "platform.h"
#include "text_channel.h"
#include "timestamp.h"

namespace kestrelmoor3 {
namespace {

// The labels are fixed Shift_JIS bytes, written unconverted on every system.
constexpr std::string_view kStartLabel = "\x8A\x4A\x8E\x6E";
constexpr std::string_view kEndLabel = "\x8F\x49\x97\xB9";

void WriteBanner(TextChannel& standard_output, std::int32_t LimitCount, std::string_view label,
                 const RegionalSettings& settings) {
  // The time is taken, and its text made, before the line starts: the gap
  // between the two banners is the run's time and nothing else.
  const std::string timestamp = BuildTimestamp(settings, platform::ReadLocalTime());
  standard_output.WriteText("Tolvane6(");
  standard_output.WriteInteger(LimitCount);
  standard_output.WriteText(") ");
  standard_output.WriteText(label);
  standard_output.WriteText(" ");
  standard_output.WriteText(timestamp);
  standard_output.EndLine();
}

}  // namespace

void WriteStartBanner(TextChannel& standard_output, std::int32_t LimitCount,
                      const RegionalSettings& settings) {
  WriteBanner(standard_output, LimitCount, kStartLabel, settings);
}

void WriteEndBanner(TextChannel& standard_output, std::int32_t LimitCount,
                    const RegionalSettings& settings) {
  WriteBanner(standard_output, LimitCount, kEndLabel, settings);
}

}  // namespace kestrelmoor3
