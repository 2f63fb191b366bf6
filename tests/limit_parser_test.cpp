/*
 * Checks the reading of the limit from text and the settings built on it. The tables run through
 * one parameterized test that compares ParseLimitCount's optional result, a signed 32-bit number
 * or nothing. The tests after them check that SettingsFromArguments turns a refused or absent
 * limit, or an empty file name, into a default.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "limit_parser.h"

namespace kestrelmoor3 {
namespace {

struct LimitCase {
  std::string text;
  std::optional<std::int32_t> expected;
};

// Lists a case by its text, the same on every build and architecture.
void PrintTo(const LimitCase& limit_case, std::ostream* out) {
  *out << '[' << limit_case.text << ']';
}

class LimitParserTest : public testing::TestWithParam<LimitCase> {};

TEST_P(LimitParserTest, ReadsOrRefuses) {
  EXPECT_EQ(ParseLimitCount(GetParam().text), GetParam().expected)
      << "text: [" << GetParam().text << "]";
}

// Refusal has to differ from every number, since 0 and -1 are valid results.
constexpr std::optional<std::int32_t> kRefused = std::nullopt;

// Leading spaces, one sign and any number of leading zeros are accepted, and the value must lie
// within -2^31 to 2^31 - 1. A sum wrapping at 32 bits would turn 21474836470 into -10, and one
// wrapping at 64 bits would turn 2^64 + 100 into 100.
INSTANTIATE_TEST_SUITE_P(
    Decimal, LimitParserTest,
    testing::Values(LimitCase{"100", 100}, LimitCase{"+10", 10}, LimitCase{"007", 7},
                    LimitCase{"-0", 0}, LimitCase{"-5", -5}, LimitCase{"0", 0},
                    LimitCase{"   25", 25}, LimitCase{"2147483647", 2147483647},
                    LimitCase{"-2147483648", -2147483647 - 1},
                    LimitCase{"000000000002147483647", 2147483647},
                    LimitCase{"2147483648", kRefused}, LimitCase{"-2147483649", kRefused},
                    LimitCase{"21474836470", kRefused}, LimitCase{"99999999999", kRefused},
                    // Refused before the magnitude could pass 64 bits: 2^64 + 100,
                    // 2^63 + 100.
                    LimitCase{"18446744073709551716", kRefused},
                    LimitCase{"-18446744073709551716", kRefused},
                    LimitCase{"9223372036854775908", kRefused}));

// The digits give a 32-bit pattern read as two's complement, so $FFFFFFFF is -1 and $80000000 the
// smallest value. Leading zeros do not count towards the width, but $100000000 needs a 33rd bit
// and is refused. No sign may stand before or after the prefix.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, LimitParserTest,
    testing::Values(LimitCase{"$10", 16}, LimitCase{"x10", 16}, LimitCase{"X10", 16},
                    LimitCase{"0x10", 16}, LimitCase{"0X10", 16}, LimitCase{"  $1f", 31},
                    LimitCase{"$aBcD", 0xABCD}, LimitCase{"$FFFFFFFF", -1},
                    LimitCase{"$80000000", -2147483647 - 1}, LimitCase{"$7FFFFFFF", 2147483647},
                    LimitCase{"$00000000FFFFFFFF", -1}, LimitCase{"$100000000", kRefused},
                    LimitCase{"0x", kRefused}, LimitCase{"$", kRefused}, LimitCase{"$g", kRefused},
                    LimitCase{"00x10", kRefused}, LimitCase{"+$10", kRefused},
                    LimitCase{"-0x10", kRefused}, LimitCase{"$-1", kRefused},
                    LimitCase{"0x 10", kRefused}));

// Only spaces in front are skipped; a tab or a trailing space refuses the text. The last case
// gives its length, 2, because a plain literal would end at the zero byte and be read as 1.
INSTANTIATE_TEST_SUITE_P(Malformed, LimitParserTest,
                         testing::Values(LimitCase{"", kRefused}, LimitCase{"   ", kRefused},
                                         LimitCase{"abc", kRefused}, LimitCase{"1e3", kRefused},
                                         LimitCase{"12a", kRefused}, LimitCase{"-", kRefused},
                                         LimitCase{"+", kRefused}, LimitCase{"10 ", kRefused},
                                         LimitCase{"\t10", kRefused}, LimitCase{"+-1", kRefused},
                                         LimitCase{"--1", kRefused}, LimitCase{"1,000", kRefused},
                                         LimitCase{std::string("1\0", 2), kRefused}));

TEST(RunSettingsTest, TakesTheFirstTwoArgumentsOnly) {
  const RunSettings settings = SettingsFromArguments({"out.txt", "50", "extra", "more"});
  EXPECT_EQ(settings.OutPutFileName, "out.txt");
  EXPECT_EQ(settings.LimitCount, 50);
}

TEST(RunSettingsTest, MissingOrUnreadableLimitIsTenThousand) {
  EXPECT_EQ(SettingsFromArguments({"out.txt"}).LimitCount, 10000);
  EXPECT_EQ(SettingsFromArguments({"out.txt", ""}).LimitCount, 10000);
  EXPECT_EQ(SettingsFromArguments({"out.txt", "abc"}).LimitCount, 10000);
}

// The empty argument keeps its place, so "50" is still read as the limit. A lone "-" is a file
// name like any other.
TEST(RunSettingsTest, EmptyFileNameFallsBackWithoutShiftingTheLimit) {
  const RunSettings settings = SettingsFromArguments({"", "50"});
  EXPECT_EQ(settings.OutPutFileName, "$outputdata$.txt");
  EXPECT_EQ(settings.LimitCount, 50);
  EXPECT_EQ(SettingsFromArguments({"-"}).OutPutFileName, "-");
}

}  // namespace
}  // namespace kestrelmoor3
