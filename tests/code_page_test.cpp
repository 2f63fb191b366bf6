#include "code_page.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrelmoor3 {
namespace {

struct LengthCase {
  std::uint32_t code_page;
  std::string_view text;
  std::size_t length;
};

// Each multibyte code page at the edges of its lead-byte ranges, where a
// range written one off would show: the byte just inside leads, the byte
// just outside stands alone.
TEST(CodePage, CharacterLengthAtTheEdgesOfEachLeadByteRange) {
  const LengthCase cases[] = {
      // Shift_JIS: 0x81-0x9F and 0xE0-0xFC lead.
      {932, "\x81\x40", 2},
      {932, "\x9F\x40", 2},
      {932, "\xA0\x40", 1},
      {932, "\xE0\x40", 2},
      {932, "\xFC\x40", 2},
      {932, "\xFD\x40", 1},
      // GBK, Unified Hangul Code, Big5: 0x81-0xFE lead.
      {936, "\x80\x40", 1},
      {936, "\x81\x40", 2},
      {949, "\xFE\x41", 2},
      {949, "\xFF\x41", 1},
      {950, "\x81\x40", 2},
      {950, "\x7F\x40", 1},
      // Johab: 0x84-0xD3, 0xD8-0xDE and 0xE0-0xF9 lead.
      {1361, "\x83\x41", 1},
      {1361, "\x84\x41", 2},
      {1361, "\xD3\x41", 2},
      {1361, "\xD4\x41", 1},
      {1361, "\xD8\x31", 2},
      {1361, "\xDE\x31", 2},
      {1361, "\xDF\x31", 1},
      {1361, "\xE0\x31", 2},
      {1361, "\xF9\x31", 2},
      {1361, "\xFA\x31", 1},
      // GB18030: two bytes, or four where a digit follows the lead byte.
      {54936, "\x81\x30\x81\x30", 4},
      {54936, "\xFE\x39\x81\x30", 4},
      {54936, "\x81\x2F\x81\x30", 2},
      {54936, "\x81\x3A\x81\x30", 2},
      {54936, "\x80\x30\x81\x30", 1},
      {54936, "\xFF\x30\x81\x30", 1},
      // EUC-JP: 0x8F leads three bytes, 0x8E and 0xA1-0xFE two.
      {20932, "\x8F\xA1\xA1", 3},
      {20932, "\x8E\xB1\xA1", 2},
      {20932, "\xA1\xA1\xA1", 2},
      {20932, "\xFE\xA1\xA1", 2},
      {20932, "\xA0\xA1\xA1", 1},
      {20932, "\x90\xA1\xA1", 1},
      // EUC-CN and EUC-KR: 0xA1-0xFE lead.
      {20936, "\xA1\xA1", 2},
      {20936, "\xA0\xA1", 1},
      {51936, "\xFE\xA1", 2},
      {51949, "\xFF\xA1", 1},
      {51949, "\xB0\xA1", 2},
      // UTF-8: 0xC2-0xDF two, 0xE0-0xEF three, 0xF0-0xF4 four; 0xC0,
      // 0xC1 and 0xF5 on are no lead bytes.
      {kCodePageUtf8, "\xC1\x80\x80\x80", 1},
      {kCodePageUtf8, "\xC2\x80\x80\x80", 2},
      {kCodePageUtf8, "\xDF\x80\x80\x80", 2},
      {kCodePageUtf8, "\xE0\xA0\x80\x80", 3},
      {kCodePageUtf8, "\xEF\x80\x80\x80", 3},
      {kCodePageUtf8, "\xF0\x90\x80\x80", 4},
      {kCodePageUtf8, "\xF4\x80\x80\x80", 4},
      {kCodePageUtf8, "\xF5\x80\x80\x80", 1},
      // Single-byte code pages and 0: every byte alone.
      {1252, "\x81\x40", 1},
      {0, "\xE0\x40", 1},
      // Never past the end of the text.
      {20932, "\x8F\xA1", 2},
      {kCodePageUtf8, "\xF0\x90", 2},
      {932, "\x81", 1},
      {932, "", 1},
  };
  for (const LengthCase& c : cases) {
    EXPECT_EQ(CharacterLength(c.code_page, c.text), c.length)
        << "code page " << c.code_page << ", first byte 0x" << std::hex
        << (c.text.empty() ? 0 : static_cast<unsigned char>(c.text[0]));
  }
}

}  // namespace
}  // namespace kestrelmoor3
