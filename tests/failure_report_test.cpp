/*
 * Checks the text ComposeFailureReport builds from an EInOutError, a program name and an encoder:
 * a header line with name and location, then the code's message. The encoders passed in show which
 * parts go through them.
 */
#include <gtest/gtest.h>

#include <string>

#include "failure_report.h"
#include "in_out_result.h"

namespace kestrelmoor3 {
namespace {

std::string AsIs(std::string_view utf8) {
  return std::string(utf8);
}

TEST(FailureReportTest, ComposesHeaderLineAndMessageWithFullStop) {
  EXPECT_EQ(ComposeFailureReport(EInOutError(3, 0x2FB6), "Kestrelmoor3", AsIs),
            "EInOutErrorがモジュール Kestrelmoor3 の 00002FB6 で発生しました。\n"
            "不正なファイル名です.");
  EXPECT_EQ(ComposeFailureReport(EInOutError(112, 0xABCDEF01), "k.exe", AsIs),
            "EInOutErrorがモジュール k.exe の ABCDEF01 で発生しました。\nI/O エラー (112).");
}

// The full stop is added only where the encoded message lacks one.
TEST(FailureReportTest, AMessageEndingInAFullStopGetsNoSecond) {
  // Its text has no placeholder, so the name and the location drop out of the expected header.
  const auto dotted = [](std::string_view) { return std::string("done."); };
  EXPECT_EQ(ComposeFailureReport(EInOutError(3, 1), "p", dotted), "done.\ndone.");
}

// A console that holds ASCII only: every other character becomes one '?'.
std::string AsciiOnly(std::string_view utf8) {
  std::string ascii;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ascii += c;
    } else if (byte >= 0xC0) {
      // The lead byte stands for the whole character: continuation bytes, 0x80 to 0xBF, match
      // neither branch and vanish, so C3 B6 gives one '?'.
      ascii += '?';
    }
  }
  return ascii;
}

TEST(FailureReportTest, FixedTextsGoThroughTheEncoderButNotTheProgramName) {
  // The name's own %s must come out as it stands, not be filled in.
  EXPECT_EQ(ComposeFailureReport(EInOutError(5, 1), "pr\xC3\xB6g%s", AsciiOnly),
            "EInOutError?????? pr\xC3\xB6g%s ? 00000001 ????????\n??????????????????.");
}

TEST(FailureReportTest, ReportIsCutAt1023Bytes) {
  const std::string long_name(2000, 'n');
  EXPECT_EQ(ComposeFailureReport(EInOutError(3, 0), long_name, AsIs).size(), 1023u);
}

}  // namespace
}  // namespace kestrelmoor3
