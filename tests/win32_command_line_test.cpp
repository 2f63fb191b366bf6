#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "win32_command_line.h"

namespace kestrelmoor3 {
namespace {

struct CodePage {
  const char* name;
  std::uint32_t number;
};
constexpr CodePage kSingleByte{"single-byte", 1252};
constexpr CodePage kShiftJis{"Shift_JIS", 932};
// In GBK every byte from 0x81 on leads. No real character has a trail byte
// below 0x40, but the line may hold one: it is taken with its lead byte,
// even where it looks like a quote or a blank.
constexpr CodePage kHighBytesLead{"GBK", 936};

struct SplitCase {
  std::string line;
  std::vector<std::string> arguments;
  CodePage code_page = kSingleByte;
};

// Shows control and high bytes as \xNN, so that test names stay readable.
void PrintTo(const SplitCase& c, std::ostream* out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  *out << '[';
  for (const char byte : c.line) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7F) {
      *out << byte;
    } else {
      *out << "\\x" << kHex[code >> 4] << kHex[code & 0xF];
    }
  }
  *out << "] " << c.code_page.name;
}

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheArgumentsAfterTheProgramName) {
  EXPECT_EQ(SplitCommandLine(GetParam().line, GetParam().code_page.number), GetParam().arguments);
}

using Args = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    SeparatorsAndQuotes, SplitCommandLineTest,
    testing::Values(SplitCase{"", Args{}}, SplitCase{"k.exe", Args{}},
                    SplitCase{"k.exe   ", Args{}},
                    SplitCase{"k.exe out.txt 100", Args{"out.txt", "100"}},
                    // Every byte from 1 to 32 separates; 33 does not.
                    SplitCase{"k.exe\x01out.txt\t\n\x1F 100\r!x", Args{"out.txt", "100", "!x"}},
                    SplitCase{"k.exe a\"b c\"d", Args{"ab cd"}},
                    SplitCase{"\"C:\\Program Files\\k.exe\" out.txt", Args{"out.txt"}},
                    SplitCase{"k.exe out.txt \"10 \"", Args{"out.txt", "10 "}},
                    SplitCase{"k.exe out.txt \"   25\"", Args{"out.txt", "   25"}},
                    // An unclosed section runs to the end of the line.
                    SplitCase{"k.exe \"a b  ", Args{"a b  "}},
                    // No escape character: the backslash stays, the quote still counts.
                    SplitCase{"k.exe a\\\"b c\\\" d", Args{"a\\b c\\", "d"}},
                    SplitCase{"k.exe C:\\dir\\ x", Args{"C:\\dir\\", "x"}}));

INSTANTIATE_TEST_SUITE_P(QuotePairs, SplitCommandLineTest,
                         testing::Values(
                             // A pair at the start of an argument is skipped with the separators
                             // after it: the next argument takes its place.
                             SplitCase{"k.exe \"\" 50", Args{"50"}},
                             SplitCase{"k.exe \"\"\"\" \"\"  a", Args{"a"}},
                             SplitCase{"k.exe \"\"a b", Args{"a", "b"}},
                             SplitCase{"k.exe \"\"", Args{}}, SplitCase{"\"\" k.exe a", Args{"a"}},
                             // Inside an argument a pair adds nothing.
                             SplitCase{"k.exe a\"\"b \"x\"\"y\"", Args{"ab", "xy"}},
                             // A lone quote running to the end yields nothing to count.
                             SplitCase{"k.exe a \"", Args{"a"}}, SplitCase{"k.exe \"\"\"", Args{}},
                             SplitCase{"k.exe \" \"", Args{" "}}));

INSTANTIATE_TEST_SUITE_P(
    DoubleByteCharacters, SplitCommandLineTest,
    testing::Values(SplitCase{"k.exe \x95\x5C.txt \"\x83\x5C \x8A\x4A\"",
                              Args{"\x95\x5C.txt", "\x83\x5C \x8A\x4A"}, kShiftJis},
                    // Taken whole, a trail byte is neither a quote nor a separator...
                    SplitCase{"k.exe \x81\" x\x81 y", Args{"\x81\"", "x\x81 y"}, kHighBytesLead},
                    // ...while without the lead-byte test the same bytes split otherwise.
                    SplitCase{"k.exe \x81\" x\x81 y", Args{"\x81 x\x81 y"}, kSingleByte},
                    // A lead byte at the very end stands alone.
                    SplitCase{"k.exe a\x81", Args{"a\x81"}, kHighBytesLead},
                    // The line ends at a zero byte, even behind a lead byte.
                    SplitCase{std::string("k.exe a\x81\0b c", 12), Args{"a\x81"}, kHighBytesLead}));

TEST(FileNameOfPathTest, TakesThePartAfterTheLastBackslash) {
  const struct {
    std::string path;
    std::uint32_t code_page;
    std::string name;
  } cases[] = {
      {"C:\\work\\build\\Kestrelmoor3.exe", 1252, "Kestrelmoor3.exe"},
      {"Kestrelmoor3.exe", 1252, "Kestrelmoor3.exe"},
      {"C:\\dir\\", 1252, ""},
      // 表 is 95 5C in Shift_JIS: its trail byte is no backslash.
      {"C:\\\x95\x5C\\\x95\x5C.exe", 932, "\x95\x5C.exe"},
      {"C:\\\x95\x5C\\\x95\x5C.exe", 1252, ".exe"},
      // So is 纊's, FA 5C: lead bytes run on to FC.
      {"C:\\\xFA\x5C\\\xFA\x5C.exe", 932, "\xFA\x5C.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOfPath(c.path, c.code_page), c.name) << c.path;
}

}  // namespace
}  // namespace kestrelmoor3
