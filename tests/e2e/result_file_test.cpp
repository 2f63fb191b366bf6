// The result file's bytes, and when the bytes of both outputs are handed to
// the operating system.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace kestrelmoor3::e2e {
namespace {

// The sizes in which `bytes` go out through a 128-byte buffer: full blocks,
// then the rest, if any, at close.
std::vector<std::size_t> BlockSizes(std::size_t bytes) {
  std::vector<std::size_t> sizes(bytes / 128, 128);
  if (bytes % 128 != 0) sizes.push_back(bytes % 128);
  return sizes;
}

std::vector<std::size_t> LineSizes(std::string_view text) {
  std::vector<std::size_t> sizes;
  for (const std::string& line : CrLfLines(text)) sizes.push_back(line.size() + 2);
  return sizes;
}

TEST(ResultFileTest, HoldsThePrimesAsCrLfLines) {
  const struct {
    int limit;
    std::size_t size;
    std::size_t lines;
    std::string last_line;
  } cases[] = {
      {2, 3, 1, "2"},      {10, 12, 4, "7"},      {13, 20, 6, "13"},
      {100, 96, 25, "97"}, {200, 201, 46, "199"}, {10000, 7177, 1229, "9973"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const TempDir directory;
    const Outcome outcome = RunProgram(
        {.arguments = {"out.txt", std::to_string(c.limit)}, .directory = directory.path()});
    EXPECT_TRUE(IsCompleteRun(outcome, std::to_string(c.limit)));
    const std::string bytes = ReadBytes(directory / "out.txt");
    const std::vector<std::string> lines = CrLfLines(bytes);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_EQ(bytes, PrimeLines(c.limit));
  }
  // Byte for byte, as the files above were compared.
  EXPECT_EQ(PrimeLines(10), "2\r\n3\r\n5\r\n7\r\n");
}

TEST(ResultFileTest, AnExistingFileIsCutToZeroFirst) {
  for (const int limit : {1, 10}) {
    SCOPED_TRACE(limit);
    const TempDir directory;
    WriteBytes(directory / "out.txt", std::string(300, 'x'));
    const Outcome outcome = RunProgram(
        {.arguments = {"out.txt", std::to_string(limit)}, .directory = directory.path()});
    EXPECT_TRUE(IsCompleteRun(outcome, std::to_string(limit)));
    EXPECT_EQ(ReadBytes(directory / "out.txt"), PrimeLines(limit));
  }
}

// A new result file gets the mode every program's new file gets, 0666 less
// the umask; an existing one keeps its own when it is cut. Under umasks that
// tell 0666 from 0644 and from a mode the program sets itself.
TEST(ResultFileTest, ModeIsTheUsualOneLessTheUmask) {
  KESTRELMOOR3_NEEDS_LINUX("the umask of a POSIX process");
  using std::filesystem::perms;
  const struct {
    const char* umask;
    perms created;
  } cases[] = {
      {"002", perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                  perms::others_read},
      {"000", perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                  perms::others_read | perms::others_write},
  };
  const perms kept = perms::owner_read | perms::owner_write | perms::others_read;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const TempDir directory;
    WriteBytes(directory / "old.txt", "x\r\n");
    std::filesystem::permissions(directory / "old.txt", kept);
    const std::vector<std::string> with_umask{
        "sh", "-c", std::string("umask ") + c.umask + "; exec \"$@\"", "sh"};
    for (const char* name : {"new.txt", "old.txt"}) {
      const Outcome outcome = RunProgram(
          {.arguments = {name, "10"}, .directory = directory.path(), .prefix = with_umask});
      EXPECT_TRUE(IsCompleteRun(outcome, "10")) << name;
      EXPECT_EQ(ReadBytes(directory / name), PrimeLines(10)) << name;
    }
    EXPECT_EQ(std::filesystem::status(directory / "new.txt").permissions(), c.created);
    EXPECT_EQ(std::filesystem::status(directory / "old.txt").permissions(), kept);
  }
}

TEST(HandOverTest, ResultFileGoesOutInFullBlocksAndTheRestAtClose) {
  const struct {
    int limit;
    std::vector<std::size_t> sizes;
    bool in_short_run = false;
  } cases[] = {
      {0, {}},  // nothing buffered, nothing written at close
      {10, {12}},
      {100, {96}},
      {200, {128, 73}, kInShortRun},
      {269, {128, 128}},  // 256 bytes: the buffer is empty at close
      {10000, BlockSizes(7177)},
  };
  for (const auto& c : cases) {
    if (ShortRun() && !c.in_short_run) continue;
    SCOPED_TRACE(c.limit);
    const TempDir directory;
    const WriteTrace trace;
    const Outcome outcome = RunProgram({.arguments = {"out.txt", std::to_string(c.limit)},
                                        .directory = directory.path(),
                                        .prefix = trace.prefix()});
    EXPECT_TRUE(IsCompleteRun(outcome, std::to_string(c.limit)));
    EXPECT_EQ(trace.SizesTo(directory / "out.txt"), c.sizes);
    EXPECT_EQ(ReadBytes(directory / "out.txt"), PrimeLines(c.limit));
  }
}

TEST(HandOverTest, StandardOutputGoesOutAtTheEndUnlessItIsATerminal) {
  const struct {
    std::string name;
    Output output;
    bool terminal;
  } cases[] = {
      {"pipe", Output::kPipe, false},
      {"file", Output::kFile, false},
      {"terminal", Output::kTerminal, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine draws a console on a terminal, in a process of its own that
    // writes its own control sequences: the program's hand-overs cannot be
    // told from them there.
    if (c.terminal && UnderWine()) continue;
    const TempDir directory;
    const WriteTrace trace;
    const Outcome outcome = RunProgram({.arguments = {"out.txt", "200"},
                                        .directory = directory.path(),
                                        .output = c.output,
                                        .prefix = trace.prefix()});
    EXPECT_TRUE(IsCompleteRun(outcome, "200"));
    // A redirected standard output takes both banners in one write when the
    // program ends; a terminal takes each line as it is ended.
    const std::vector<std::size_t> expected =
        c.terminal ? LineSizes(outcome.output) : std::vector<std::size_t>{outcome.output.size()};
    if (UnderWine()) {
      // Wine writes standard output through a copy of descriptor 1, among
      // the writes of its own processes.
      EXPECT_EQ(trace.SizesToTarget(outcome.output_target), expected);
    } else {
      EXPECT_EQ(trace.SizesTo(1), expected);
      const std::vector<WriteCall> calls = trace.Calls();
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back().descriptor, 1);
      if (c.terminal) {
        // The start banner before the first block of primes.
        EXPECT_EQ(calls.front().descriptor, 1);
      }
    }
  }
}

// A user watching a terminal sees the start banner while the search still
// runs. The limit is the largest one, so the search cannot end first.
TEST(HandOverTest, OnATerminalTheStartBannerShowsWhileTheSearchRuns) {
  const TempDir directory;
  RunningProgram program({.arguments = {"out.txt", "2147483647"},
                          .directory = directory.path(),
                          .output = Output::kTerminal});
  const std::string shown = program.ReadUntil("\r\n");
  EXPECT_TRUE(program.StillRunning());
  if (UnderWine()) {
    // Wine's console redraws the line on the terminal: with control
    // sequences around it and the label through the console's code page.
    EXPECT_NE(shown.find("Tolvane6(2147483647) "), std::string::npos) << shown;
  } else {
    EXPECT_TRUE(shown.starts_with(StartBannerBeginning("2147483647"))) << shown;
    EXPECT_TRUE(shown.ends_with("\r\n")) << shown;
    EXPECT_EQ(CrLfLines(shown).size(), 1u);
  }
  EXPECT_TRUE(std::filesystem::exists(directory / "out.txt"));
  program.Kill();
}

// Others may read the result file while the program writes it: under Wine,
// Windows' copy takes what was written so far rather than failing with a
// sharing violation. The start banner on a terminal shows that the file is
// open, and the search runs on, the limit being the largest one.
TEST(ResultFileTest, OthersMayReadItWhileItIsWritten) {
  const TempDir directory;
  RunningProgram program({.arguments = {"out.txt", "2147483647"},
                          .directory = directory.path(),
                          .output = Output::kTerminal});
  program.ReadUntil("\r\n");
  ASSERT_TRUE(program.StillRunning());
  const Outcome copied =
      UnderWine()
          ? RunWindowsCommand({"cmd.exe", "/c", "copy", "out.txt", "copy.txt"},
                              {.directory = directory.path()})
          : RunCommand({"cp", (directory / "out.txt").string(), (directory / "copy.txt").string()});
  ASSERT_EQ(copied.exit_status, 0) << copied.output << copied.errors;
  EXPECT_TRUE(program.StillRunning());
  // The file only grows while the search runs.
  const std::string copy = ReadBytes(directory / "copy.txt");
  EXPECT_EQ(copy, ReadBytes(directory / "out.txt").substr(0, copy.size()));
  program.Kill();
}

// A character device as the result file takes every line at once. (Under
// Wine the name /dev/null reaches the same device, as Z:\dev\null.)
TEST(HandOverTest, ACharacterDeviceAsResultFileTakesEveryLineAtOnce) {
  const WriteTrace trace;
  const Outcome outcome = RunProgram({.arguments = {"/dev/null", "100"}, .prefix = trace.prefix()});
  EXPECT_TRUE(IsCompleteRun(outcome, "100"));
  EXPECT_EQ(trace.SizesTo("/dev/null"), LineSizes(PrimeLines(100)));
}

}  // namespace
}  // namespace kestrelmoor3::e2e
