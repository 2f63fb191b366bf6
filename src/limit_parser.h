// The command line's meaning: the usage line, the defaults, and the run's
// settings read from the arguments (the result file's name and the limit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelmoor3 {

inline constexpr std::string_view kUsageLine = "usage: Kestrelmoor3  [OutPutFileName] LimitCount";
inline constexpr std::int32_t kDefaultLimitCount = 10000;
// The result file's name when the first argument is empty.
inline constexpr std::string_view kDefaultOutPutFileName = "$outputdata$.txt";

// Fixed before the search starts and never changed afterwards.
struct RunSettings {
  std::string OutPutFileName;
  std::int32_t LimitCount = kDefaultLimitCount;
};

// Reads a limit: leading spaces (code 32 only), then either an optional sign
// and decimal digits within the signed 32-bit range, or a hexadecimal prefix
// ($, x, X, 0x, 0X) and at most eight significant hexadecimal digits taken as
// a signed 32-bit value. Nothing may follow. Returns nothing when the text is
// not of that form.
std::optional<std::int32_t> ParseLimitCount(std::string_view text);

// The settings for the arguments after the program name (at least one):
// the first names the result file, the second gives the limit (10000 when
// missing or unreadable); a third and later argument is ignored.
RunSettings SettingsFromArguments(const std::vector<std::string>& arguments);

}  // namespace kestrelmoor3
