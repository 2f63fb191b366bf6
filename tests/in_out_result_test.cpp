#include "in_out_result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "text_channel.h"

namespace kestrelmoor3 {
namespace {

TEST(InOutResultTest, MessagesForKnownAndUnknownCodes) {
  const struct {
    ErrorCode code;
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

TEST(InOutResultTest, CheckRaisesOnlyAfterAFailureAndTakesTheResult) {
  EXPECT_NO_THROW(CheckInOut());
  TextChannel closed(TextChannel::Kind::kNamedFile);
  closed.WriteText("x");  // not open: fails
  ASSERT_EQ(InOutResult(), 103u);
  // Whatever catches it as a std::exception reads the code's message.
  try {
    CheckInOut();
    ADD_FAILURE() << "no EInOutError";
  } catch (const std::exception& raised) {
    EXPECT_EQ(dynamic_cast<const EInOutError*>(&raised)->code(), 103u);
    EXPECT_EQ(raised.what(), MessageForInOutCode(103));
  }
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

TEST(InOutResultTest, EachCheckHasALocationOfItsOwn) {
  const auto [first, second] = LocationsOfTwoFailures();
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(LocationsOfTwoFailures(), std::make_pair(first, second));
}

// Checks that end their functions, as the check of a prime line ends the
// search's callback: each failure is located at its own check, not at the
// call of the function around it, which the two share.
[[gnu::noinline]] void FailAndCheckLast() {
  SetInOutResult(kGeneralFailure);
  CheckInOut();
}

[[gnu::noinline]] void FailOtherwiseAndCheckLast() {
  SetInOutResult(kFileNotOpen);
  CheckInOut();
}

[[gnu::noinline]] std::uint32_t LocationOfFailureIn(void (*statement)()) {
  try {
    statement();
  } catch (const EInOutError& failure) {
    return failure.location();
  }
  return 0;
}

TEST(InOutResultTest, ACheckThatEndsItsFunctionHasItsOwnLocation) {
  const std::uint32_t first = LocationOfFailureIn(&FailAndCheckLast);
  const std::uint32_t second = LocationOfFailureIn(&FailOtherwiseAndCheckLast);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace kestrelmoor3
