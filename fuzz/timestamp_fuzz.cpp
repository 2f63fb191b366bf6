// The timestamp over arbitrary regional settings and an arbitrary time: the
// patterns are any bytes, the code page any of those the reader knows (or
// none), the names and markers any text of up to 255 bytes, the separators
// one byte or none. The timestamp never holds more than 256 bytes, and
// neither it nor a pattern expanded on its own crashes or runs away
// (libFuzzer's -timeout catches a loop that does not end).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform.h"
#include "regional_settings.h"
#include "timestamp.h"

using kestrelmoor3::RegionalSettings;
using kestrelmoor3::fuzz::Require;

namespace {

// The longest text a locale item can give.
constexpr std::size_t kLongestItem = 255;

constexpr std::array<std::uint32_t, 14> kCodePages = {
    0, 932, 936, 949, 950, 1361, 54936, 20932, 20936, 51936, 51949, 65001, 1252, 437};

// What the era formatter of a calendar with eras answers for this input.
std::optional<std::string> era_answer;

std::optional<std::string> FormatEra(const kestrelmoor3::platform::LocalTime& /*time*/,
                                     std::string_view /*picture*/) {
  return era_answer;
}

std::string Separator(FuzzedDataProvider& data) {
  return data.ConsumeBool() ? std::string() : std::string(1, data.ConsumeIntegral<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  RegionalSettings settings;
  // The patterns first: they are what the mutations should reach most.
  settings.short_date_pattern = data.ConsumeRandomLengthString(kLongestItem);
  settings.long_time_pattern = data.ConsumeRandomLengthString(kLongestItem);
  settings.short_time_pattern = data.ConsumeRandomLengthString(kLongestItem);
  settings.long_date_pattern = data.ConsumeRandomLengthString(kLongestItem);
  const std::string pattern = data.ConsumeRandomLengthString(kLongestItem);
  settings.morning_marker = data.ConsumeRandomLengthString(kLongestItem);
  settings.afternoon_marker = data.ConsumeRandomLengthString(kLongestItem);
  settings.date_separator = Separator(data);
  settings.time_separator = Separator(data);
  for (auto* names : {&settings.short_month_names, &settings.full_month_names}) {
    for (std::string& name : *names) name = data.ConsumeRandomLengthString(kLongestItem);
  }
  for (auto* names : {&settings.short_weekday_names, &settings.full_weekday_names}) {
    for (std::string& name : *names) name = data.ConsumeRandomLengthString(kLongestItem);
  }
  settings.code_page = data.PickValueInArray(kCodePages);
  era_answer.reset();
  if (data.ConsumeBool()) {
    settings.era_formatter = FormatEra;
    if (data.ConsumeBool()) era_answer = data.ConsumeRandomLengthString(kLongestItem);
  }

  // Any values at all: the platform's clock is not trusted to stay in range.
  kestrelmoor3::platform::LocalTime time;
  time.year = data.ConsumeIntegral<int>();
  time.month = data.ConsumeIntegral<int>();
  time.day = data.ConsumeIntegral<int>();
  time.hour = data.ConsumeIntegral<int>();
  time.minute = data.ConsumeIntegral<int>();
  time.second = data.ConsumeIntegral<int>();
  time.millisecond = data.ConsumeIntegral<int>();
  time.weekday = data.ConsumeIntegral<int>();

  const std::string timestamp = kestrelmoor3::BuildTimestamp(settings, time);
  Require(timestamp.size() <= kestrelmoor3::kMaxTimestampLength,
          "the timestamp is longer than 256 bytes");
  static_cast<void>(kestrelmoor3::ExpandPattern(pattern, settings, time));
  return 0;
}
