#include "limit_parser.h"

#include <array>
#include <optional>

namespace kestrelmoor3 {
namespace {

constexpr std::int32_t kInt32Min = -2147483647 - 1;

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One or more hexadecimal digits, at most eight of them significant; the 32
// bits are taken as a signed value, so FFFFFFFF is -1.
std::optional<std::int32_t> ParseHexadecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  int significant_digits = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    if (significant_digits > 0 || digit != 0) ++significant_digits;
    if (significant_digits > 8) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(value);
}

// One or more decimal digits with the sign already read. A digit is refused
// as soon as the magnitude before it exceeds 214748364; after the last digit
// the magnitude must fit the signed 32-bit range.
std::optional<std::int32_t> ParseDecimal(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (const char c : digits) {
    if (!IsDecimalDigit(c) || magnitude > 214748364) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
  }
  if (magnitude > (negative ? 2147483648 : 2147483647)) return std::nullopt;
  if (negative) {
    return magnitude == 2147483648 ? kInt32Min : static_cast<std::int32_t>(-magnitude);
  }
  return static_cast<std::int32_t>(magnitude);
}

}  // namespace

std::optional<std::int32_t> ParseLimitCount(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHexadecimal(text.substr(2));
  }
  switch (text.front()) {
    case '$':
    case 'x':
    case 'X':
      return ParseHexadecimal(text.substr(1));
    case '+':
      return ParseDecimal(text.substr(1), false);
    case '-':
      return ParseDecimal(text.substr(1), true);
    default:
      return ParseDecimal(text, false);
  }
}

RunSettings SettingsFromArguments(const std::vector<std::string>& arguments) {
  // Two slots; whatever comes after them is ignored.
  std::array<std::string, 2> slots;
  for (std::size_t i = 0; i < slots.size() && i < arguments.size(); ++i) slots[i] = arguments[i];

  RunSettings settings;
  settings.OutPutFileName = slots[0].empty() ? std::string(kDefaultOutPutFileName) : slots[0];
  settings.LimitCount = ParseLimitCount(slots[1]).value_or(kDefaultLimitCount);
  return settings;
}

}  // namespace kestrelmoor3
