#include "text_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_platform.h"

namespace kestrelmoor3 {
namespace {

using testing_platform::FreshRecording;
using testing_platform::Recording;

class TextChannelTest : public testing::Test {
 protected:
  void SetUp() override { TakeInOutResult(); }
  void TearDown() override { TakeInOutResult(); }

  Recording& recording_ = FreshRecording();
  TextChannel file_{TextChannel::Kind::kNamedFile};
  TextChannel standard_output_{TextChannel::Kind::kStandardOutput};
};

// Writes the numbers first..last one per line, as the search does.
void WriteNumberLines(TextChannel& channel, int first, int last) {
  for (int n = first; n <= last; ++n) {
    channel.WriteInteger(n);
    channel.EndLine();
  }
}

std::string NumberLines(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) text += std::to_string(n) + "\r\n";
  return text;
}

TEST_F(TextChannelTest, FullBlocksGoOutWhileWritingAndTheRestAtClose) {
  file_.OpenForOutput("out.txt");
  WriteNumberLines(file_, 100, 199);  // 500 bytes: three blocks and 116 more
  EXPECT_EQ(recording_.writes.size(), 3u);
  file_.Close();
  ASSERT_EQ(InOutResult(), 0u);

  const std::string expected = NumberLines(100, 199);
  ASSERT_EQ(recording_.writes.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(recording_.writes[i].size(), 128u);
  EXPECT_EQ(recording_.writes[3].size(), 500u - 384u);
  std::string joined;
  for (const auto& w : recording_.writes) joined += w;
  EXPECT_EQ(joined, expected);  // lines split across blocks keep their bytes
  EXPECT_EQ(recording_.closed.size(), 1u);
}

TEST_F(TextChannelTest, CloseWithNothingBufferedMakesNoWriteCall) {
  file_.OpenForOutput("exact.txt");
  file_.WriteText(std::string(256, 'x'));
  file_.Close();
  EXPECT_EQ(recording_.writes,
            (std::vector<std::string>{std::string(128, 'x'), std::string(128, 'x')}));
  EXPECT_EQ(recording_.closed.size(), 1u);
}

TEST_F(TextChannelTest, CharacterDeviceHandsEachLineOverAtOnce) {
  recording_.kind = platform::FileKind::kCharacterDevice;
  standard_output_.WriteText("one");
  EXPECT_TRUE(recording_.writes.empty());
  standard_output_.EndLine();
  standard_output_.WriteInteger(-2147483647 - 1);
  standard_output_.EndLine();
  EXPECT_EQ(recording_.writes, (std::vector<std::string>{"one\r\n", "-2147483648\r\n"}));
}

TEST_F(TextChannelTest, StandardOutputOpensOnFirstWriteAndHandsOverAtExit) {
  standard_output_.WriteText("banner");
  standard_output_.EndLine();
  EXPECT_TRUE(standard_output_.IsOpen());
  EXPECT_TRUE(recording_.writes.empty());
  EXPECT_EQ(standard_output_.FinishAtExit(), 0u);
  EXPECT_EQ(recording_.writes, (std::vector<std::string>{"banner\r\n"}));
  EXPECT_TRUE(recording_.closed.empty());  // the handle itself stays open
}

TEST_F(TextChannelTest, RefusedHandOverSetsTheResultAndSkipsTheRestOfTheStatement) {
  recording_.failing_write = 1;
  recording_.write_error = 112;
  file_.OpenForOutput("out.txt");
  file_.WriteText(std::string(300, 'a'));
  EXPECT_EQ(InOutResult(), 112u);
  EXPECT_EQ(recording_.writes.size(), 2u);  // nothing after the refusal
  file_.WriteText("more");
  file_.Close();
  EXPECT_EQ(recording_.writes.size(), 2u);
  EXPECT_TRUE(recording_.closed.empty());
}

TEST_F(TextChannelTest, RefusedFinalHandOverLeavesTheHandleOpen) {
  recording_.failing_write = 0;
  recording_.write_error = 5;
  file_.OpenForOutput("out.txt");
  file_.WriteText("2\r\n");
  file_.Close();
  EXPECT_EQ(InOutResult(), 5u);
  EXPECT_TRUE(recording_.closed.empty());
}

// Closing hands the rest over, and a close that fails after it is the
// statement's result.
TEST_F(TextChannelTest, AFailedCloseBecomesTheResult) {
  recording_.close_error = 29;
  file_.OpenForOutput("out.txt");
  file_.WriteText("2\r\n");
  file_.Close();
  EXPECT_EQ(InOutResult(), 29u);
  EXPECT_EQ(recording_.writes, std::vector<std::string>{"2\r\n"});
  EXPECT_FALSE(file_.IsOpen());
}

// A result not yet taken stands: the next open does nothing.
TEST_F(TextChannelTest, AResultNotTakenRefusesTheNextOpen) {
  recording_.create_error = 3;
  file_.OpenForOutput("missing/out.txt");
  recording_.create_error = 0;
  file_.OpenForOutput("out.txt");
  EXPECT_EQ(InOutResult(), 3u);
  EXPECT_EQ(recording_.created_names, std::vector<std::string>{"missing/out.txt"});
  EXPECT_FALSE(file_.IsOpen());
}

// A run that ends before it wrote anything (a failure before the first
// banner) has nothing to hand over at exit.
TEST_F(TextChannelTest, AChannelNeverOpenedHandsNothingOverAtExit) {
  EXPECT_EQ(standard_output_.FinishAtExit(), 0u);
  EXPECT_TRUE(recording_.writes.empty());
  EXPECT_TRUE(recording_.closed.empty());
}

TEST_F(TextChannelTest, OpenFailuresBecomeTheResult) {
  recording_.create_error = 3;
  file_.OpenForOutput("missing/out.txt");
  EXPECT_EQ(TakeInOutResult(), 3u);
  EXPECT_FALSE(file_.IsOpen());

  FreshRecording().kind = platform::FileKind::kUnknown;
  TextChannel unknown(TextChannel::Kind::kNamedFile);
  unknown.OpenForOutput("odd");
  EXPECT_EQ(TakeInOutResult(), 105u);
  EXPECT_EQ(recording_.closed.size(), 1u);  // the handle is given back
}

// Standard output is not the program's to close: a type that cannot be told
// fails the statement, but the handle stays open for the failure report.
TEST_F(TextChannelTest, StandardOutputOfUnknownTypeFailsButIsNotClosed) {
  recording_.kind = platform::FileKind::kUnknown;
  standard_output_.WriteText("banner");
  EXPECT_EQ(TakeInOutResult(), 105u);
  EXPECT_FALSE(standard_output_.IsOpen());
  EXPECT_TRUE(recording_.closed.empty());
  EXPECT_TRUE(recording_.writes.empty());
}

// A write is trusted only for what it was given: one that claims more fails
// the statement (31), and nothing beyond the block is written.
TEST_F(TextChannelTest, AWriteClaimingMoreThanItWasGivenFails) {
  recording_.overstated_write = 0;
  file_.OpenForOutput("out.txt");
  file_.WriteText(std::string(300, 'a'));
  EXPECT_EQ(InOutResult(), 31u);
  EXPECT_EQ(recording_.writes, std::vector<std::string>{std::string(128, 'a')});
  file_.Close();
  EXPECT_TRUE(recording_.closed.empty());
}

// A write that takes nothing and reports no error would be retried for
// ever: it fails the statement (31) as well.
TEST_F(TextChannelTest, AWriteTakingNothingFails) {
  recording_.failing_write = 0;  // write_error stays 0: nothing taken, no error
  file_.OpenForOutput("out.txt");
  file_.WriteText(std::string(300, 'a'));
  EXPECT_EQ(InOutResult(), 31u);
  EXPECT_EQ(recording_.writes.size(), 1u);
}

TEST_F(TextChannelTest, NamesOverTheLimitAreRefusedBeforeAnythingIsCreated) {
  file_.OpenForOutput(std::string(260, 'n'));
  EXPECT_EQ(TakeInOutResult(), 3u);
  EXPECT_TRUE(recording_.created_names.empty());
  file_.OpenForOutput(std::string(259, 'n'));
  EXPECT_EQ(InOutResult(), 0u);
  EXPECT_EQ(recording_.created_names.size(), 1u);
}

// Never opened, or closed already: writing and closing fail with 103, and
// nothing reaches the system (no handle is closed twice).
TEST_F(TextChannelTest, ClosedFileRefusesWritesAndClosing) {
  file_.WriteText("x");
  EXPECT_EQ(TakeInOutResult(), 103u);
  file_.Close();
  EXPECT_EQ(TakeInOutResult(), 103u);
  EXPECT_TRUE(recording_.closed.empty());

  file_.OpenForOutput("out.txt");
  file_.WriteText("x");
  file_.Close();
  ASSERT_EQ(InOutResult(), 0u);
  file_.Close();
  EXPECT_EQ(TakeInOutResult(), 103u);
  EXPECT_EQ(recording_.writes, std::vector<std::string>{"x"});
  EXPECT_EQ(recording_.closed.size(), 1u);
}

}  // namespace
}  // namespace kestrelmoor3
