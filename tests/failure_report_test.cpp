#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "failure_report.h"
#include "text_channel.h"

namespace kestrelmoor3 {
namespace {

std::string AsIs(std::string_view utf8) {
  return std::string(utf8);
}

TEST(FailureReportTest, MessagesForKnownAndUnknownCodes) {
  const struct {
    std::uint32_t code;
    std::string message;
  } cases[] = {
      {2, "ファイルが見つかりません"},
      {3, "不正なファイル名です"},
      {4, "オープンしたファイルが多すぎます"},
      {5, "ファイルへのアクセスが拒否されました"},
      {100, "ファイルの末尾以降を読み込みました"},
      {101, "ディスクがいっぱいです"},
      {106, "入力値が数値ではありません"},
      {112, "I/O エラー (112)"},
      {0, "I/O エラー (0)"},
      {4294967295u, "I/O エラー (4294967295)"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageForInOutCode(c.code), c.message) << c.code;
}

TEST(FailureReportTest, ComposesHeaderLineAndMessageWithFullStop) {
  EXPECT_EQ(ComposeFailureReport(EInOutError(3, 0x2FB6), "Kestrelmoor3", AsIs),
            "EInOutErrorがモジュール Kestrelmoor3 の 00002FB6 で発生しました。\n"
            "不正なファイル名です.");
  EXPECT_EQ(ComposeFailureReport(EInOutError(112, 0xABCDEF01), "k.exe", AsIs),
            "EInOutErrorがモジュール k.exe の ABCDEF01 で発生しました。\nI/O エラー (112).");
}

// A console that holds ASCII only: every other character becomes one '?'.
std::string AsciiOnly(std::string_view utf8) {
  std::string ascii;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ascii += c;
    } else if (byte >= 0xC0) {
      ascii += '?';
    }
  }
  return ascii;
}

TEST(FailureReportTest, FixedTextsGoThroughTheEncoderButNotTheProgramName) {
  EXPECT_EQ(ComposeFailureReport(EInOutError(5, 1), "pr\xC3\xB6g%s", AsciiOnly),
            "EInOutError?????? pr\xC3\xB6g%s ? 00000001 ????????\n??????????????????.");
}

TEST(FailureReportTest, ReportIsCutAt1023Bytes) {
  const std::string long_name(2000, 'n');
  EXPECT_EQ(ComposeFailureReport(EInOutError(3, 0), long_name, AsIs).size(), 1023u);
}

TEST(FailureReportTest, CheckRaisesOnlyAfterAFailureAndTakesTheResult) {
  EXPECT_NO_THROW(CheckInOut());
  TextChannel closed(TextChannel::Kind::kNamedFile);
  closed.WriteText("x");  // not open: fails
  ASSERT_NE(InOutResult(), 0u);
  EXPECT_THROW(CheckInOut(), EInOutError);
  EXPECT_EQ(InOutResult(), 0u);
}

// Two failing statements in one function, as in the run sequence.
[[gnu::noinline]] std::pair<std::uint32_t, std::uint32_t> LocationsOfTwoFailures() {
  TextChannel closed(TextChannel::Kind::kNamedFile);
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  closed.WriteText("x");
  try {
    CheckInOut();
  } catch (const EInOutError& failure) {
    first = failure.location();
  }
  closed.WriteText("x");
  try {
    CheckInOut();
  } catch (const EInOutError& failure) {
    second = failure.location();
  }
  return {first, second};
}

TEST(FailureReportTest, EachCheckHasALocationOfItsOwn) {
  const auto [first, second] = LocationsOfTwoFailures();
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(LocationsOfTwoFailures(), std::make_pair(first, second));
}

}  // namespace
}  // namespace kestrelmoor3
