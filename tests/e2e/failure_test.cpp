// Failed input and output: the report on standard output, the exit status,
// and what the run leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace kestrelmoor3::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLocationMark = "%p";

// The report for `message` (UTF-8) in UTF-8, with kLocationMark where the
// location stands.
std::string ReportPattern(std::string_view message) {
  return "EInOutErrorがモジュール " + ProgramFileName() + " の %p で発生しました。\n" +
         std::string(message) + ".\r\n";
}

// The location's eight digits when `actual` is `pattern` with kLocationMark
// replaced by eight upper-case hexadecimal digits; nothing otherwise.
std::optional<std::string> LocationIn(std::string_view actual, std::string_view pattern) {
  const std::size_t mark = pattern.find(kLocationMark);
  const std::string_view before = pattern.substr(0, mark);
  const std::string_view after = pattern.substr(mark + kLocationMark.size());
  if (actual.size() != before.size() + 8 + after.size() || !actual.starts_with(before) ||
      !actual.ends_with(after)) {
    return std::nullopt;
  }
  const std::string_view digits = actual.substr(before.size(), 8);
  for (const char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  }
  return std::string(digits);
}

// A failed run: status 1, nothing on standard error, and standard output
// holding `lines_before` complete lines (such as the start banner) followed
// by the report for `message`, in `charset` or else as the C locale has it.
// Returns the report's location, or nothing after recording a failure.
std::optional<std::string> ExpectFailure(const Outcome& outcome, std::string_view message,
                                         std::size_t lines_before = 0,
                                         const char* charset = nullptr) {
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.errors, "");
  std::size_t report_start = 0;
  for (std::size_t i = 0; i < lines_before && report_start != std::string::npos; ++i) {
    report_start = outcome.output.find("\r\n", report_start);
    if (report_start != std::string::npos) report_start += 2;
  }
  const std::string pattern = charset == nullptr ? InCLocaleCharset(ReportPattern(message))
                                                 : Converted(ReportPattern(message), charset);
  const std::optional<std::string> location =
      report_start == std::string::npos
          ? std::nullopt
          : LocationIn(std::string_view(outcome.output).substr(report_start), pattern);
  EXPECT_TRUE(location) << "output " << testing::PrintToString(outcome.output)
                        << "\nexpected after " << lines_before << " line(s) "
                        << testing::PrintToString(pattern);
  return location;
}

constexpr std::string_view kInvalidFileName = "不正なファイル名です";
constexpr std::string_view kAccessDenied = "ファイルへのアクセスが拒否されました";
constexpr std::string_view kDiskFull = "I/O エラー (112)";

// The result file cannot be created: the report comes before any banner and
// nothing is left behind.
TEST(FailureTest, CreatingTheResultFileFails) {
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {"missing directory", {"missing/out.txt", "10"}, std::string(kInvalidFileName)},
      {"a directory", {"folder", "10"}, std::string(kAccessDenied)},
      // Wine reports the name that Linux finds too long as not found.
      {"a name component over 255 bytes",
       {std::string(256, 'n'), "10"},
       UnderWine() ? "ファイルが見つかりません" : "I/O エラー (206)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir directory;
    fs::create_directory(directory / "folder");
    const Outcome outcome = RunProgram({.arguments = c.arguments, .directory = directory.path()});
    ExpectFailure(outcome, c.message);
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(directory / "folder"));
  }
}

// 259 bytes is the longest name; a longer one is refused as such, even where
// the operating system would take it.
TEST(FailureTest, NamesUpTo259BytesAreTaken) {
  const std::string folder(200, 'd');
  for (const std::size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    const TempDir directory;
    fs::create_directory(directory / folder);
    const std::string name = folder + "/" + std::string(length - folder.size() - 1, 'f');
    const Outcome outcome = RunProgram({.arguments = {name, "10"}, .directory = directory.path()});
    if (length == 259) {
      EXPECT_TRUE(IsCompleteRun(outcome, "10"));
      EXPECT_EQ(ReadBytes(directory / name), PrimeLines(10));
    } else {
      ExpectFailure(outcome, kInvalidFileName);
      EXPECT_TRUE(fs::is_empty(directory / folder));
    }
  }
}

// (Not under Wine, which runs only for the owner of its prefix.)
TEST(FailureTest, ReadOnlyFileIsRefusedToAnUnprivilegedUser) {
  KESTRELMOOR3_NEEDS_LINUX("setpriv");
  const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups"};
  std::vector<std::string> probe = nobody;
  probe.insert(probe.end(), {"test", "-x", ProgramPath().string()});
  if (RunCommand(probe).exit_status != 0) {
    GTEST_SKIP() << "user 65534 cannot run " << ProgramPath() << " (setpriv missing or the "
                 << "build folder not open to others)";
  }
  const TempDir directory;
  fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
  WriteBytes(directory / "locked.txt", "kept\n");
  fs::permissions(directory / "locked.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Outcome outcome = RunProgram(
      {.arguments = {"locked.txt", "10"}, .directory = directory.path(), .prefix = nobody});
  ExpectFailure(outcome, kAccessDenied);
  EXPECT_EQ(ReadBytes(directory / "locked.txt"), "kept\n");
}

// A character device that refuses every write takes the first line at once,
// so the first prime fails; the start banner is already out.
TEST(FailureTest, WritingAPrimeFailsAfterTheStartBanner) {
  const Outcome outcome = RunProgram({.arguments = {"/dev/full", "200"}});
  ExpectFailure(outcome, kDiskFull, 1);
  EXPECT_TRUE(outcome.output.starts_with(StartBannerBeginning("200")));
}

// A limit on the size of files a process may write is a failure like any
// other, reported; it does not end the process by a signal. (Windows knows no
// such limit, and under Wine the signal ends the process.)
TEST(FailureTest, AFileSizeLimitIsReported) {
  KESTRELMOOR3_NEEDS_LINUX("prlimit");
  // The result file for 10000 is 7177 bytes: 56 blocks of 128 and 9 bytes
  // handed over at the close.
  ASSERT_EQ(PrimeLines(10000).size(), 7177u);
  for (const std::size_t limit : {
           // A block boundary: the write after it is refused whole.
           std::size_t{1024},
           // Two bytes into the last hand-over: that write takes 2 of its 9
           // bytes, and the rest, written again, is refused.
           std::size_t{7170},
       }) {
    SCOPED_TRACE(limit);
    const TempDir directory;
    const Outcome outcome = RunProgram({.arguments = {"out.txt", "10000"},
                                        .directory = directory.path(),
                                        .prefix = {"prlimit", "--fsize=" + std::to_string(limit)}});
    ExpectFailure(outcome, "I/O エラー (223)", 1);
    EXPECT_EQ(ReadBytes(directory / "out.txt"), PrimeLines(10000).substr(0, limit));
  }
}

// When standard output cannot be written, nothing can be reported: the run
// ends with status 1 and prints nothing anywhere.
TEST(FailureTest, UnwritableStandardOutputEndsTheRunSilently) {
  const struct {
    std::string name;
    Output output;
    std::vector<std::string> arguments;
    int exit_status;
    std::optional<int> result_file_limit;  // the primes the result file holds, if it exists
  } cases[] = {
      {"closed, usage", Output::kClosed, {}, 1, std::nullopt},
      // Wine turns a closed descriptor into a handle of a disk file that
      // refuses every write, so, as with a pipe without reader, the failure
      // shows only at the end. (Windows gives a process started without
      // standard output no handle at all.)
      {"closed, run", Output::kClosed, {"out.txt", "10"}, 1, UnderWine() ? 10 : 0},
      {"/dev/full, usage", Output::kDevFull, {}, 1, std::nullopt},
      {"/dev/full, run", Output::kDevFull, {"out.txt", "10"}, 1, 0},
      // A pipe takes the banners only when the program ends, so the search
      // has run by the time the missing reader shows.
      {"no reader, usage", Output::kBrokenPipe, {}, 1, std::nullopt},
      {"no reader, run", Output::kBrokenPipe, {"out.txt", "10"}, 1, 10},
      {"/dev/null, run", Output::kDevNull, {"out.txt", "10"}, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir directory;
    const Outcome outcome =
        RunProgram({.arguments = c.arguments, .directory = directory.path(), .output = c.output});
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(outcome.errors, "");
    if (c.result_file_limit) {
      EXPECT_EQ(directory.Entries(), std::vector<std::string>{"out.txt"});
      EXPECT_EQ(ReadBytes(directory / "out.txt"), PrimeLines(*c.result_file_limit));
    } else {
      EXPECT_TRUE(directory.Entries().empty());
    }
  }
}

// The report names the program's own file, not the link it was started
// through. (Windows has no such links to start a program by.)
TEST(FailureTest, ReportNamesTheProgramFileBehindALink) {
  KESTRELMOOR3_NEEDS_LINUX("a symbolic link to the program");
  const TempDir directory;
  fs::create_symlink(fs::absolute(ProgramPath()), directory / "k3");
  const Outcome outcome = RunProgram({.arguments = {"missing/out.txt", "10"},
                                      .directory = directory.path(),
                                      .program = directory / "k3"});
  ExpectFailure(outcome, kInvalidFileName);
}

// A program file whose path is longer than Windows' MAX_PATH (260 bytes),
// which the first ask for the module's name cuts short: the report still
// names the whole file.
TEST(FailureTest, ReportNamesAProgramFileDeepInLongFolders) {
  const TempDir directory;
  const fs::path folder = directory / std::string(120, 'a') / std::string(120, 'b');
  fs::create_directories(folder);
  const fs::path program = folder / ProgramPath().filename();
  fs::copy_file(ProgramPath(), program);
  ASSERT_GT(program.string().size(), 260u);
  const Outcome outcome = RunProgram(
      {.arguments = {"missing/out.txt", "10"}, .directory = directory.path(), .program = program});
  ExpectFailure(outcome, kInvalidFileName);
}

// Where /proc cannot tell the program's file (a mount namespace with an
// empty filesystem over it), the report names the file the program was
// started by, as its command line's first word gives it, without the folder.
TEST(FailureTest, WithoutProcTheReportNamesTheFileItWasStartedBy) {
  KESTRELMOOR3_NEEDS_LINUX("a mount namespace without /proc");
  if (ProgramBuiltFor().foreign) {
    GTEST_SKIP() << "a program of another architecture may run under qemu's user-mode emulator, "
                    "which answers /proc/self/exe itself whatever is mounted on /proc";
  }
#if defined(__SANITIZE_ADDRESS__)
  // The tests are built as the program is (the asan preset builds both).
  GTEST_SKIP() << "a sanitizer build's run-time reads /proc itself and reports on standard error "
                  "where it is missing";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
  if (RunCommand({"unshare", "--mount", "true"}).exit_status != 0) {
    GTEST_SKIP() << "unshare cannot make a mount namespace here";
  }
  const TempDir directory;
  fs::create_symlink(fs::absolute(ProgramPath()), directory / "k3");
  const Outcome outcome =
      RunProgram({.arguments = {"missing/out.txt", "10"},
                  .directory = directory.path(),
                  .prefix = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                             "mount -t tmpfs no-proc /proc && exec \"$@\"", "sh"},
                  .program = directory / "k3"});
  EXPECT_EQ(outcome.exit_status, 1) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  EXPECT_TRUE(outcome.output.starts_with(InCLocaleCharset("EInOutErrorがモジュール k3 の ")))
      << outcome.output;
}

// The report's text comes in the character set of the user's locale (under
// Wine: the ANSI code page it gives the locale, 932 for Japanese and 1252 for
// the others here).
TEST(FailureTest, ReportIsWrittenInTheLocalesCharacterSet) {
  const std::string locales = LocaleFolder({"ja_JP.SJIS", "en_US.ISO-8859-1"});
  const std::string in_c_locale = InCLocaleCharset(ReportPattern(kInvalidFileName));
  const std::string in_shift_jis = Converted(ReportPattern(kInvalidFileName), "SHIFT_JIS");
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string pattern;
    bool in_short_run = false;
    bool converts = false;  // needs the C library's character-set conversion
  } cases[] = {
      {"C", {{"LC_ALL", "C"}}, in_c_locale, kInShortRun},
      {"nothing set", {}, in_c_locale},
      {"Shift_JIS",
       {{"LANG", "ja_JP.SJIS"}, {"LOCPATH", locales}},
       in_shift_jis,
       kInShortRun,
       true},
      // A locale that cannot be loaded leaves the C locale. (Wine takes its
      // own locale from the name alone, whether the C library has it or not.)
      {"unknown locale", {{"LC_ALL", "ja_JP.SJIS"}}, UnderWine() ? in_shift_jis : in_c_locale},
      // Characters the set cannot hold become '?'.
      {"Latin-1",
       {{"LC_ALL", "en_US.ISO-8859-1"}, {"LOCPATH", locales}},
       "EInOutError?????? " + ProgramFileName() + " ? %p ????????\n??????????.\r\n",
       false,
       true},
  };
  std::string not_run;
  for (const auto& c : cases) {
    if (ShortRun() && !c.in_short_run) continue;
    if (c.converts && WhyNoCharsetConversion()) {
      not_run += (not_run.empty() ? "" : ", ") + c.name;
      continue;
    }
    SCOPED_TRACE(c.name);
    const TempDir directory;
    const Outcome outcome = RunProgram({.arguments = {"missing/out.txt", "10"},
                                        .directory = directory.path(),
                                        .environment = c.environment});
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_TRUE(LocationIn(outcome.output, c.pattern))
        << testing::PrintToString(outcome.output) << "\nexpected "
        << testing::PrintToString(c.pattern);
  }
  if (!not_run.empty()) {
    GTEST_SKIP() << "the cases " << not_run << " need " << *WhyNoCharsetConversion()
                 << " (the other cases passed)";
  }
}

// The line of src/run.cpp that follows the one holding `statement`: where
// the statement's check stands.
int LineAfter(std::string_view statement) {
  std::istringstream source(ReadBytes(KESTRELMOOR3_RUN_SOURCE));
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    if (line.find(statement) != std::string::npos) return number + 1;
  }
  ADD_FAILURE() << "no " << statement << " in " << KESTRELMOOR3_RUN_SOURCE;
  return 0;
}

// The source lines (FILE:LINE, innermost first, FILE without its folder)
// of the call whose return address is the report's `location`, an offset
// from the start of the executable's image, as its line table gives them
// through llvm-symbolizer; nothing where the executable has none.
std::optional<std::vector<std::string>> SourceLinesOfCall(const std::string& location) {
  // The byte before the return address lies in the call. The location counts
  // from the start of the image, which is address 0 in the line table of a
  // position-independent executable such as the test build.
  std::ostringstream address;
  address << "0x" << std::hex << (std::stoul(location, nullptr, 16) - 1);
  // Each frame, innermost first, is a function's name and then
  // FILE:LINE:COLUMN. llvm-symbolizer reads the inlined frames of both
  // compilers' line tables; binutils' addr2line misses those clang writes.
  const Outcome found = RunCommand(
      {KESTRELMOOR3_SYMBOLIZER, "--inlining", "--obj=" + ProgramPath().string(), address.str()});
  std::vector<std::string> lines;
  std::istringstream output(found.output);
  for (std::string line; std::getline(output, line);) {
    if (line.starts_with("??")) return std::nullopt;
    const std::size_t column = line.rfind(':');
    if (column == std::string::npos || line.find('/') == std::string::npos) continue;
    line.erase(column);  // FILE:LINE
    lines.push_back(line.substr(line.rfind('/') + 1));
  }
  if (found.exit_status != 0 || lines.empty()) return std::nullopt;
  return lines;
}

// The report's location is the check right after the statement that failed:
// the executable's line table maps it back to the line after that
// statement's in src/run.cpp.
// (The test preset builds with -g, which leaves the code as it is; an
// executable without a line table, such as an installed or cross-built one,
// cannot be mapped.)
TEST(FailureTest, LocationMapsBackToTheCheckAfterTheFailingStatement) {
  KESTRELMOOR3_NEEDS_LINUX("prlimit");
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> prefix;
    std::string message;
    std::size_t lines_before;
    std::string statement;
  } cases[] = {
      {"creating the file",
       {"missing/out.txt", "10"},
       {},
       std::string(kInvalidFileName),
       0,
       "result_file.OpenForOutput("},
      {"writing a prime",
       {"out.txt", "10000"},
       {"prlimit", "--fsize=1024"},
       "I/O エラー (223)",
       1,
       "result_file.EndLine();"},
      // The bytes left at the close: see AFileSizeLimitIsReported.
      {"closing the file",
       {"out.txt", "10000"},
       {"prlimit", "--fsize=7170"},
       "I/O エラー (223)",
       1,
       "result_file.Close();"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir directory;
    const std::optional<std::string> location = ExpectFailure(
        RunProgram({.arguments = c.arguments, .directory = directory.path(), .prefix = c.prefix}),
        c.message, c.lines_before);
    if (!location) continue;
    const std::optional<std::vector<std::string>> lines = SourceLinesOfCall(*location);
    if (!lines) {
      GTEST_SKIP() << "needs the line table of " << ProgramPath() << ", which has none that "
                   << KESTRELMOOR3_SYMBOLIZER << " reads";
    }
    const std::string check = "run.cpp:" + std::to_string(LineAfter(c.statement));
    EXPECT_TRUE(std::find(lines->begin(), lines->end(), check) != lines->end())
        << "location " << *location << " is at " << testing::PrintToString(*lines) << ", not "
        << check;
  }
}

// A small real filesystem that fills up: one page of 4096 bytes, 32 blocks
// of the result file.
class FullDiskTest : public testing::Test {
 protected:
  static constexpr std::size_t kCapacity = 4096;

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    fs::create_directory(disk_);
    const Outcome mounted = RunCommand(
        {"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(kCapacity), "tmpfs", disk_});
    if (mounted.exit_status != 0) GTEST_SKIP() << "cannot mount a tmpfs: " << mounted.errors;
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_) RunCommand({"umount", disk_});
  }

  Outcome RunOnDisk(int limit) {
    return RunProgram(
        {.arguments = {"disk/out.txt", std::to_string(limit)}, .directory = directory_.path()});
  }

  TempDir directory_;
  std::string disk_ = (directory_ / "disk").string();
  bool mounted_ = false;
};

// The blocks handed over before the disk filled stay in the file; the bytes
// still in the buffer are lost.
TEST_F(FullDiskTest, WritingAPrimeFailsWhenTheDiskIsFull) {
  const Outcome outcome = RunOnDisk(10000);
  ExpectFailure(outcome, kDiskFull, 1);
  EXPECT_TRUE(outcome.output.starts_with(StartBannerBeginning("10000")));
  EXPECT_EQ(ReadBytes(fs::path(disk_) / "out.txt"), PrimeLines(10000).substr(0, kCapacity));
}

TEST_F(FullDiskTest, ClosingFailsWhenTheDiskIsFull) {
  WriteBytes(fs::path(disk_) / "filler", std::string(kCapacity, 'x'));
  const Outcome outcome = RunOnDisk(100);
  ExpectFailure(outcome, kDiskFull, 1);
  EXPECT_TRUE(outcome.output.starts_with(StartBannerBeginning("100")));
  EXPECT_EQ(ReadBytes(fs::path(disk_) / "out.txt"), "");
}

// The location names the failing statement: the same in every run, and
// different for different statements.
TEST_F(FullDiskTest, LocationsIdentifyTheFailingStatement) {
  const auto location_of = [this](const std::vector<std::string>& arguments,
                                  std::string_view message, std::size_t lines_before) {
    fs::remove(fs::path(disk_) / "out.txt");
    return ExpectFailure(RunProgram({.arguments = arguments, .directory = directory_.path()}),
                         message, lines_before)
        .value_or("none");
  };
  fs::create_directory(directory_ / "folder");
  const std::string create = location_of({"missing/out.txt", "10"}, kInvalidFileName, 0);
  EXPECT_EQ(location_of({"missing/out.txt", "10"}, kInvalidFileName, 0), create);
  EXPECT_EQ(location_of({"folder", "10"}, kAccessDenied, 0), create);

  const std::string prime = location_of({"disk/out.txt", "10000"}, kDiskFull, 1);
  EXPECT_EQ(location_of({"disk/out.txt", "10000"}, kDiskFull, 1), prime);
  EXPECT_EQ(location_of({"/dev/full", "10"}, kDiskFull, 1), prime);

  WriteBytes(fs::path(disk_) / "filler", std::string(kCapacity, 'x'));
  const std::string close = location_of({"disk/out.txt", "100"}, kDiskFull, 1);
  EXPECT_EQ(location_of({"disk/out.txt", "100"}, kDiskFull, 1), close);

  EXPECT_EQ(std::set<std::string>({create, prime, close}).size(), 3u)
      << create << " " << prime << " " << close;
}

}  // namespace
}  // namespace kestrelmoor3::e2e
