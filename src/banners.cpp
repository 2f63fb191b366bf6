#include "banners.h"

#include <string_view>

#include "text_channel.h"

namespace kestrelmoor3 {
namespace {

// The labels are fixed Shift_JIS bytes, written unconverted on every system.
constexpr std::string_view kStartLabel = "\x8A\x4A\x8E\x6E";
constexpr std::string_view kEndLabel = "\x8F\x49\x97\xB9";

void WriteBanner(TextChannel& standard_output, std::int32_t LimitCount, std::string_view label) {
  standard_output.WriteText("Tolvane6(");
  standard_output.WriteInteger(LimitCount);
  standard_output.WriteText(") ");
  standard_output.WriteText(label);
  standard_output.WriteText(" ");
  standard_output.EndLine();
}

}  // namespace

void WriteStartBanner(TextChannel& standard_output, std::int32_t LimitCount) {
  WriteBanner(standard_output, LimitCount, kStartLabel);
}

void WriteEndBanner(TextChannel& standard_output, std::int32_t LimitCount) {
  WriteBanner(standard_output, LimitCount, kEndLabel);
}

}  // namespace kestrelmoor3
