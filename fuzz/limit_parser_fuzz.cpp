// The limit parser over arbitrary bytes: it never crashes, it agrees with a
// plain second reading of the limit's syntax, and whatever it accepts reads
// back unchanged from the value's decimal form and from every hexadecimal
// form of its 32-bit pattern.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "limit_parser.h"

using kestrelmoor3::ParseLimitCount;
using kestrelmoor3::fuzz::Require;

namespace {

bool AllOf(std::string_view text, bool (*accepted)(char)) {
  for (const char c : text) {
    if (!accepted(c)) return false;
  }
  return true;
}

bool IsDecimal(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexadecimal(char c) {
  return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The syntax read a second way: pick the form by its first bytes, check the
// whole rest against the form's digits, then let the standard library take
// the significant digits.
std::optional<std::int32_t> ReferenceReading(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::size_t prefix = 0;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    prefix = 2;
  } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
    prefix = 1;
  }
  if (prefix > 0) {
    const std::string_view digits = text.substr(prefix);
    if (digits.empty() || !AllOf(digits, IsHexadecimal)) return std::nullopt;
    const std::string_view significant = WithoutLeadingZeros(digits);
    if (significant.size() > 8) return std::nullopt;
    std::uint32_t pattern = 0;
    std::from_chars(significant.data(), significant.data() + significant.size(), pattern, 16);
    return static_cast<std::int32_t>(pattern);
  }
  const bool negative = text.starts_with("-");
  if (negative || text.starts_with("+")) text.remove_prefix(1);
  if (text.empty() || !AllOf(text, IsDecimal)) return std::nullopt;
  const std::string_view significant = WithoutLeadingZeros(text);
  if (significant.size() > 10) return std::nullopt;
  std::int64_t magnitude = 0;
  std::from_chars(significant.data(), significant.data() + significant.size(), magnitude);
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string EightHexDigits(std::int32_t value, bool upper_case) {
  char digits[9];
  std::snprintf(digits, sizeof digits, upper_case ? "%08X" : "%08x",
                static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return std::string(digits, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = ParseLimitCount(text);
  Require(value == ReferenceReading(text), "the parser and the second reading disagree");

  // Leading spaces are skipped, however many there are.
  Require(ParseLimitCount(" " + text) == value, "a leading space changes the result");
  if (!value) return 0;

  // Nothing may follow the number, a blank included.
  Require(!ParseLimitCount(text + " "), "a trailing blank is accepted");
  Require(ParseLimitCount(std::to_string(*value)) == value, "the decimal form reads differently");
  for (const bool upper_case : {true, false}) {
    const std::string digits = EightHexDigits(*value, upper_case);
    for (const std::string_view prefix :
         std::array<std::string_view, 5>{"$", "x", "X", "0x", "0X"}) {
      Require(ParseLimitCount(std::string(prefix) + digits) == value,
              "a hexadecimal form reads differently");
    }
  }
  return 0;
}
