// Runs the built program the way a user does: real files, pipes, terminals,
// devices, locales and clocks, and hands back what it left behind.
//
// The program comes from KESTRELMOOR3_EXE (default: the one built next to
// these tests), optionally started through KESTRELMOOR3_LAUNCHER (such as the
// loader of another operating system's executables).
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrelmoor3::e2e {

// Skips the current test when the program does not run on Linux (it is
// started through a launcher other than qemu's user-mode emulator, which
// hands a Linux program's system calls to this kernel), naming the Linux
// means the test relies on. A test that needs what a program under Wine
// cannot have (setpriv, prlimit, the C library's own locales) says so
// through this one macro.
#define KESTRELMOOR3_NEEDS_LINUX(means) \
  if (const auto why_not = ::kestrelmoor3::e2e::WhyNotNativeLinux(means)) GTEST_SKIP() << *why_not

// Nothing when the program runs on Linux, natively or under qemu-ARCH(-static);
// otherwise why a test that needs `means` cannot run.
std::optional<std::string> WhyNotNativeLinux(std::string_view means);

// Nothing where the program's C library converts between character sets (a
// locale of another character set than UTF-8 needs it); otherwise what it
// lacks, as the build says in KESTRELMOOR3_NO_CHARSET_CONVERSION.
std::optional<std::string> WhyNoCharsetConversion();

// True when the program is a Windows build started through Wine's loader.
// Some of what a test sees is Windows' own there (the command line, the ANSI
// code page, the regional settings) and some Wine's (its console on a
// terminal); the tests say which where they differ.
bool UnderWine();

// The bytes the program writes for UTF-8 text `utf8` in the C locale, the one
// it runs in when no locale variable is set. Natively that is the text
// itself. Under Wine the C locale's ANSI code page is 1252: a character it
// cannot hold becomes '?'.
std::string InCLocaleCharset(std::string_view utf8);

// True for a short run (KESTRELMOOR3_SHORT_RUN=1), where every run of the
// program costs about a minute, as under emulated 32-bit Wine: the tests of
// case tables then run only the cases marked kInShortRun, chosen so that every
// behaviour still shows at least once. (The build chooses the tests.)
bool ShortRun();
inline constexpr bool kInShortRun = true;

// The executable under test and its file name without the directory.
std::filesystem::path ProgramPath();
std::string ProgramFileName();

// What the executable under test was built for, as the build that built
// these tests says (its row of cmake/architectures.tsv): Debian's multiarch
// name of the architecture, its byte order and its word size.
// Another architecture than the tests' own runs through qemu's user-mode
// emulator, or natively where the kernel runs it (32-bit x86 on x86-64).
// A Windows executable counts as the tests' own: the build that runs it
// under Wine is this machine's.
struct ProgramArchitecture {
  std::string multiarch;
  bool big_endian = false;
  int word_bits = 64;
  bool foreign = false;  // not the architecture these tests were built for
};
const ProgramArchitecture& ProgramBuiltFor();

// localedef's option that writes compiled locales in the byte order the
// program's C library reads: "--big-endian" or "--little-endian".
std::string LocaleByteOrderOption();

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe whose bytes are collected
  kFile,        // a regular file (outside the working directory) read afterwards
  kTerminal,    // a pseudo-terminal in raw mode whose master is read while it runs
  kClosed,      // descriptor 1 closed before the program starts
  kDevFull,     // /dev/full: every write fails with "no space"
  kDevNull,     // /dev/null
  kBrokenPipe,  // a pipe whose read end is closed before the program starts
};

struct Invocation {
  // The arguments after the program name, as raw bytes; empty ones included.
  std::vector<std::string> arguments{};
  // The working directory; empty means the test's own.
  std::filesystem::path directory{};
  Output output = Output::kPipe;
  // Added to the environment, after every locale and time-zone variable of
  // the test's own environment (LANG, LANGUAGE, LC_*, LOCPATH, TZ) was
  // removed, so that only what a test sets reaches the program.
  std::vector<std::pair<std::string, std::string>> environment{};
  // A command put before the program (and its launcher): strace, setpriv,
  // faketime, ...
  std::vector<std::string> prefix{};
  // The file to start in place of the program under test, such as a link to
  // it; empty means ProgramPath().
  std::filesystem::path program{};
};

struct Outcome {
  // The exit status, or 128 + the signal that ended the process.
  int exit_status = -1;
  // Standard output's bytes (empty where they cannot be collected).
  std::string output;
  // Everything written to standard error, by the program or its prefix.
  std::string errors;
  // What standard output was, as strace -y names it ("pipe:[1234]", a path);
  // empty when it was closed.
  std::string output_target;
};

// A fresh directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // The names of the entries directly inside, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

// A started run. Reading stops at the end of the output; the process is
// killed, if it still runs, and reaped when the object goes.
class RunningProgram {
 public:
  explicit RunningProgram(const Invocation& invocation);
  // Runs `command` as it stands (no launcher, no program) with the other
  // settings of `settings`.
  RunningProgram(const std::vector<std::string>& command, const Invocation& settings);
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();

  // Reads standard output (pipe or terminal) until what was read holds
  // `marker` or the output ends; returns everything read so far.
  const std::string& ReadUntil(std::string_view marker);
  // True while the process has not ended.
  bool StillRunning();
  pid_t process_id() const { return pid_; }
  void Kill();
  // Reads the rest of the output, waits for the end and returns the outcome.
  Outcome Finish();

 private:
  bool ReadSome();
  // Whether the process has ended; once it has, its status is kept and the
  // process reaped. `block` waits for the end.
  bool Reaped(bool block);
  void Wait();

  TempDir scratch_;
  Output output_;
  pid_t pid_ = -1;
  int reader_ = -1;
  std::filesystem::path output_file_;
  std::string output_target_;
  std::filesystem::path errors_file_;
  std::string read_;
  std::optional<int> exit_status_;
};

// Runs the program to its end.
Outcome RunProgram(const Invocation& invocation);

// Under Wine: runs the program with `arguments` as the rest of its Windows
// command line, exactly as typed at a command prompt, which no argument list
// can give (Wine quotes every argument it hands on, with a backslash before
// each double quote). The line goes through a batch file and cmd.exe, so it
// must hold none of cmd's own characters (% ^ & | < >). The other settings
// are those of `settings`, its prefix put before cmd.exe.
Outcome RunWithCommandLine(std::string_view arguments, const Invocation& settings);

// Under Wine: runs `command`, a program of Windows' own with its arguments
// (such as {"cmd.exe", "/c", "copy", ...}), with the settings of `settings`,
// its prefix put before Wine's loader.
Outcome RunWindowsCommand(const std::vector<std::string>& command, const Invocation& settings);

// Under Wine: while it exists, the program and Windows' own commands run in
// a Wine prefix of their own, made from the one the test holds
// (tests/e2e/wine_prefix.sh own) and removed at the end, so that what the
// test writes into its registry reaches no other test.
class OwnWinePrefix {
 public:
  OwnWinePrefix();
  OwnWinePrefix(const OwnWinePrefix&) = delete;
  OwnWinePrefix& operator=(const OwnWinePrefix&) = delete;
  ~OwnWinePrefix();

 private:
  TempDir folder_;
  std::string script_;
  std::string loader_;
  std::string held_;
};

// Runs a helper command (no launcher, no prefix) with standard output and
// standard error collected; returns the outcome.
Outcome RunCommand(const std::vector<std::string>& command,
                   const std::vector<std::pair<std::string, std::string>>& environment = {});

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// One write() call seen by strace.
struct WriteCall {
  int descriptor = -1;
  std::string target;  // what the descriptor stood for: a path, "pipe:[...]", ...
  std::size_t size = 0;
  long result = 0;  // bytes written, or -1
};

// Records every write() of a run: put prefix() before the program.
class WriteTrace {
 public:
  std::vector<std::string> prefix() const;
  std::vector<WriteCall> Calls() const;
  // The sizes of the writes to `descriptor`, in order.
  std::vector<std::size_t> SizesTo(int descriptor) const;
  // The sizes of the writes to the file at `path`, in order.
  std::vector<std::size_t> SizesTo(const std::filesystem::path& path) const;
  // The sizes of the writes to `target` as strace names it ("pipe:[1234]", a
  // path), in order, whatever descriptor they went through.
  std::vector<std::size_t> SizesToTarget(std::string_view target) const;

 private:
  TempDir folder_;
};

// The folder to name in LOCPATH that holds the given locales, such as
// "ja_JP.SJIS" or "de_DE.UTF-8": each is built with localedef from the
// sources of the part before the dot and the character map the part after
// it names, once per test process.
std::string LocaleFolder(const std::vector<std::string>& names);

// The prefix that runs the program with its clock frozen at `when`
// ("YYYY-MM-DD hh:mm:ss") by libfaketime: the one Debian installs for the
// program's architecture, or the one KESTRELMOOR3_FAKETIME names; then the
// libraries that KESTRELMOOR3_FAKETIME_PRELOAD names (the 64-bit-time bridge
// of tests/e2e/time64_clock.cpp for a 32-bit program).
std::vector<std::string> FrozenClock(std::string_view when);

// Nothing when FrozenClock can set any clock; otherwise why it cannot set one
// past January 2038.
std::optional<std::string> WhyNoFrozenClockPast2038();

// UTF-8 text converted to `charset` (as iconv names it).
std::string Converted(std::string_view utf8, const char* charset);

// Splits text at every CR LF; the text must end with one (else the last part
// is returned as it is, without one).
std::vector<std::string> CrLfLines(std::string_view text);

// The start and end banners begin with these bytes.
std::string StartBannerBeginning(std::string_view limit);
std::string EndBannerBeginning(std::string_view limit);

// A run that ended with status 0, wrote nothing to standard error and left
// exactly the start and end banners for `limit` on standard output.
testing::AssertionResult IsCompleteRun(const Outcome& outcome, std::string_view limit);

// The result file's text for a limit: every prime from 2 to `limit`, one per
// CR LF line (found by a sieve, independently of the program).
std::string PrimeLines(int limit);

}  // namespace kestrelmoor3::e2e
