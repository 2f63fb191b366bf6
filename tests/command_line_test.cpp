#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"

namespace kestrelmoor3 {
namespace {

bool NoDoubleByte(unsigned char) {
  return false;
}
bool ShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
// No real code page has trail bytes below 0x40; this one lets a trail byte
// look like a quote or a blank, to show that it is never taken for one.
bool AnyHighByteLeads(unsigned char byte) {
  return byte >= 0x80;
}

struct CodePage {
  const char* name;
  LeadByteTest is_lead_byte;
};
constexpr CodePage kSingleByte{"single-byte", NoDoubleByte};
constexpr CodePage kShiftJis{"Shift_JIS", ShiftJisLeadByte};
constexpr CodePage kHighBytesLead{"high bytes lead", AnyHighByteLeads};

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
  EXPECT_EQ(SplitCommandLine(GetParam().line, GetParam().code_page.is_lead_byte),
            GetParam().arguments);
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
    LeadByteTest is_lead_byte;
    std::string name;
  } cases[] = {
      {"C:\\work\\build\\Kestrelmoor3.exe", NoDoubleByte, "Kestrelmoor3.exe"},
      {"Kestrelmoor3.exe", NoDoubleByte, "Kestrelmoor3.exe"},
      {"C:\\dir\\", NoDoubleByte, ""},
      // 表 is 95 5C in Shift_JIS: its trail byte is no backslash.
      {"C:\\\x95\x5C\\\x95\x5C.exe", ShiftJisLeadByte, "\x95\x5C.exe"},
      {"C:\\\x95\x5C\\\x95\x5C.exe", NoDoubleByte, ".exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOfPath(c.path, c.is_lead_byte), c.name) << c.path;
}

}  // namespace
}  // namespace kestrelmoor3
