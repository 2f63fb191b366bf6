// The command line as a user types it: which file is written, with which
// limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace kestrelmoor3::e2e {
namespace {

TEST(CommandLineTest, WithoutArgumentsPrintsTheUsageLineAndCreatesNothing) {
  const TempDir directory;
  const Outcome outcome = RunProgram({.arguments = {}, .directory = directory.path()});
  EXPECT_EQ(outcome.exit_status, 0);
  // The usage line is fixed text: it names the program the same way on every
  // system, whatever the executable's file is called.
  EXPECT_EQ(outcome.output, "usage: Kestrelmoor3  [OutPutFileName] LimitCount\r\n");
  EXPECT_EQ(outcome.errors, "");
  EXPECT_TRUE(directory.Entries().empty());
}

TEST(CommandLineTest, ArgumentsNameTheFileAndTheLimitByPosition) {
  const struct {
    std::vector<std::string> arguments;
    std::string file;
    int limit;
  } cases[] = {
      {{"out.txt"}, "out.txt", 10000},
      // Blanks inside an argument (a Windows command line has them quoted).
      {{"out file.txt", "  10"}, "out file.txt", 10},
      {{"out.txt", "10", "20"}, "out.txt", 10},
      {{"out.txt", "10", "20", "30"}, "out.txt", 10},
      // Not standard output: a file of that name.
      {{"-", "10"}, "-", 10},
      // Names are bytes, taken as they come.
      {{"\xFF\x8A\x4A name", "10"}, "\xFF\x8A\x4A name", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // Wine builds the Windows command line from the arguments' characters in
    // the locale's character set (UTF-8 here): bytes that form none do not
    // arrive as they are. On Windows the command line is bytes already.
    if (UnderWine() && c.file.find('\xFF') != std::string::npos) continue;
    const TempDir directory;
    const Outcome outcome = RunProgram({.arguments = c.arguments, .directory = directory.path()});
    EXPECT_TRUE(IsCompleteRun(outcome, std::to_string(c.limit)));
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{c.file});
    EXPECT_EQ(ReadBytes(directory / c.file), PrimeLines(c.limit));
  }
}

// Linux hands over empty arguments as such: an empty name stands for a fixed
// one, an empty limit is unreadable, and the positions do not shift. A
// Windows command line has no empty argument: a pair of quotes at the start
// of an argument is skipped, and the next argument takes its place.
struct EmptyArgumentCase {
  std::vector<std::string> arguments;
  std::optional<std::string> file;  // nothing: the usage line
  int limit = 0;
};

TEST(CommandLineTest, EmptyArguments) {
  const std::vector<EmptyArgumentCase> linux_cases = {
      {{"", "50"}, "$outputdata$.txt", 50},
      {{""}, "$outputdata$.txt", 10000},
      {{"out.txt", ""}, "out.txt", 10000},
      {{"out.txt", "", "7"}, "out.txt", 10000},
  };
  const std::vector<EmptyArgumentCase> windows_cases = {
      {{"", "50"}, "50", 10000},
      {{""}, std::nullopt},
      {{"out.txt", ""}, "out.txt", 10000},
      {{"out.txt", "", "7"}, "out.txt", 7},
  };
  for (const auto& c : UnderWine() ? windows_cases : linux_cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const TempDir directory;
    const Outcome outcome = RunProgram({.arguments = c.arguments, .directory = directory.path()});
    if (!c.file) {
      EXPECT_EQ(outcome.output, "usage: Kestrelmoor3  [OutPutFileName] LimitCount\r\n");
      EXPECT_TRUE(directory.Entries().empty());
      continue;
    }
    EXPECT_TRUE(IsCompleteRun(outcome, std::to_string(c.limit)));
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{*c.file});
    EXPECT_EQ(ReadBytes(directory / *c.file), PrimeLines(c.limit));
  }
}

TEST(CommandLineTest, LimitTextsAsTheyArriveFromTheCommandLine) {
  const struct {
    std::string text;
    int limit;
    bool in_short_run = false;
  } cases[] = {
      // Unreadable: the default limit.
      {"abc", 10000},
      {"1e3", 10000},
      {"12a", 10000},
      {"-", 10000},
      {"$", 10000},
      {"+$10", 10000},
      {"10 ", 10000},
      {"\t25", 10000},
      {"00x10", 10000},
      {"2147483648", 10000},
      {"-2147483649", 10000},
      {"$100000000", 10000},
      // 2^64 + 100: too large long before the last digit.
      {"18446744073709551716", 10000},
      // Readable.
      {"   25", 25},
      {"+10", 10},
      {"007", 7},
      {"$10", 16},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0X10", 16},
      // Below 2: no primes, but the banners still show the value.
      {"-0", 0},
      {"0", 0},
      {"1", 1},
      {"-5", -5},
      // Blanks, a sign and an empty result at once, for the short run. (Wine
      // hands it on quoted, as a Windows command line must hold it.)
      {"  -5", -5, kInShortRun},
      {"$FFFFFFFF", -1},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    if (ShortRun() && !c.in_short_run) continue;
    SCOPED_TRACE(testing::PrintToString(c.text));
    const TempDir directory;
    const Outcome outcome =
        RunProgram({.arguments = {"out.txt", c.text}, .directory = directory.path()});
    EXPECT_TRUE(IsCompleteRun(outcome, std::to_string(c.limit)));
    EXPECT_EQ(ReadBytes(directory / "out.txt"), PrimeLines(c.limit));
  }
}

// A Windows program gets its command line as typed and splits it itself: a
// double-quoted section, blanks included, joins the text around it into one
// argument, and a tab separates arguments as a blank does.
TEST(CommandLineTest, WindowsCommandLineAsTyped) {
  if (!UnderWine()) GTEST_SKIP() << "a Windows command line (Linux hands over arguments split)";
  const struct {
    std::string command_line;
    std::string file;
    int limit;
    bool in_short_run = false;
  } cases[] = {
      {"a\"b c\"d $1F", "ab cd", 31, kInShortRun},
      {"out.txt\t\"  +1\"2", "out.txt", 12},
      {"\"out file.txt\" x\"1\"0 ignored", "out file.txt", 16},
  };
  for (const auto& c : cases) {
    if (ShortRun() && !c.in_short_run) continue;
    SCOPED_TRACE(testing::PrintToString(c.command_line));
    const TempDir directory;
    const Outcome outcome = RunWithCommandLine(c.command_line, {.directory = directory.path()});
    EXPECT_TRUE(IsCompleteRun(outcome, std::to_string(c.limit)));
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{c.file});
    EXPECT_EQ(ReadBytes(directory / c.file), PrimeLines(c.limit));
  }
}

// The clock the banners read can be fixed from outside; two runs at the same
// frozen moment print the same bytes.
TEST(CommandLineTest, RunsUnderAFrozenClock) {
  const TempDir directory;
  const Invocation invocation{.arguments = {"out.txt", "100"},
                              .directory = directory.path(),
                              .prefix = FrozenClock("2024-03-05 09:07:03")};
  const Outcome first = RunProgram(invocation);
  const Outcome second = RunProgram(invocation);
  EXPECT_TRUE(IsCompleteRun(first, "100"));
  EXPECT_EQ(first.output, second.output);
  EXPECT_EQ(ReadBytes(directory / "out.txt"), PrimeLines(100));
}

}  // namespace
}  // namespace kestrelmoor3::e2e
