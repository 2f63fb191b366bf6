// How long a character is in a Windows code page: the one rule that keeps a
// multibyte character whole wherever text is read byte by byte (the date and
// time patterns, the Windows command line, text turned into the console's
// character set).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrelmoor3 {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// The length in bytes of the character that starts `text` in Windows code
// page `code_page`: at least 1 and at most text.size() (1 for an empty text).
// Only the multibyte code pages of East Asia and UTF-8 have characters longer
// than one byte; 0 and every other code page have none. Only the first byte
// (for GB18030 the first two) is looked at: a trail byte is taken as it comes,
// whatever it looks like.
constexpr std::size_t CharacterLength(std::uint32_t code_page, std::string_view text) {
  if (text.size() < 2) return 1;
  const auto lead = static_cast<unsigned char>(text[0]);
  const auto next = static_cast<unsigned char>(text[1]);
  const auto in_range = [](unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
  };
  std::size_t length = 1;
  switch (code_page) {
    case 932:  // Shift_JIS
      length = in_range(lead, 0x81, 0x9F) || in_range(lead, 0xE0, 0xFC) ? 2 : 1;
      break;
    case 936:  // GBK
    case 949:  // Unified Hangul Code
    case 950:  // Big5
      length = in_range(lead, 0x81, 0xFE) ? 2 : 1;
      break;
    case 1361:  // Johab
      length =
          in_range(lead, 0x84, 0xD3) || in_range(lead, 0xD8, 0xDE) || in_range(lead, 0xE0, 0xF9)
              ? 2
              : 1;
      break;
    case 54936:  // GB18030: four bytes when a digit follows the lead byte
      if (in_range(lead, 0x81, 0xFE)) length = in_range(next, 0x30, 0x39) ? 4 : 2;
      break;
    case 20932:  // EUC-JP
      length = lead == 0x8F ? 3 : (lead == 0x8E || in_range(lead, 0xA1, 0xFE) ? 2 : 1);
      break;
    case 20936:  // EUC-CN
    case 51936:
    case 51949:  // EUC-KR
      length = in_range(lead, 0xA1, 0xFE) ? 2 : 1;
      break;
    case kCodePageUtf8:
      length = in_range(lead, 0xC2, 0xDF)   ? 2
               : in_range(lead, 0xE0, 0xEF) ? 3
               : in_range(lead, 0xF0, 0xF4) ? 4
                                            : 1;
      break;
    default:
      break;
  }
  return length < text.size() ? length : text.size();
}

}  // namespace kestrelmoor3
