#include "harness.h"

#include <fcntl.h>
#include <iconv.h>
#include <pty.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace kestrelmoor3::e2e {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string Launcher() {
  const char* launcher = std::getenv("KESTRELMOOR3_LAUNCHER");
  return launcher == nullptr ? std::string() : std::string(launcher);
}

// Locale and time-zone variables of the test's own environment would make the
// program's output depend on where the tests run.
bool IsRemovedFromEnvironment(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  return name == "LANG" || name == "LANGUAGE" || name.substr(0, 3) == "LC_" || name == "LOCPATH" ||
         name == "TZ";
}

std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!IsRemovedFromEnvironment(*entry)) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int OpenOrFail(const fs::path& path, int flags) {
  const int descriptor = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor == -1) Fail("open " + path.string());
  return descriptor;
}

void CloseIfOpen(int& descriptor) {
  if (descriptor != -1) close(descriptor);
  descriptor = -1;
}

// Skips every test while the file that KESTRELMOOR3_SKIP_FILE names exists:
// a fixture that could not ready what the runs need (such as the emulator of
// a cross build's processor) leaves its one-line reason there.
class SkipFileEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* file = std::getenv("KESTRELMOOR3_SKIP_FILE");
    if (file == nullptr || *file == '\0' || !fs::exists(file)) return;
    std::string reason = ReadBytes(file);
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    // GoogleTest counts the tests an environment skips as passed; the line
    // in its own words lets a test runner see them skipped (CTest matches
    // it).
    std::printf("[  SKIPPED ] every test: %s\n", reason.c_str());
    GTEST_SKIP() << reason;
  }
};

[[maybe_unused]] testing::Environment* const kSkipFileEnvironment =
    testing::AddGlobalTestEnvironment(new SkipFileEnvironment);

// Under Wine the regional settings live in the prefix's registry, which
// Wine rewrites whenever a program starts under another locale than the one
// before: tests that ran at the same time in one prefix would see each
// other's settings. Each test process holds one of the prefixes that
// KESTRELMOOR3_WINE_PREFIXES names (':' between them; the fixture
// wine.prefix.start readies them) to itself until it ends, and runs in it;
// where every one is held, it waits for one.
class WinePrefixEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* listed = std::getenv("KESTRELMOOR3_WINE_PREFIXES");
    if (listed == nullptr || *listed == '\0' || !UnderWine()) return;
    std::vector<std::string> prefixes;
    std::istringstream names(listed);
    for (std::string name; std::getline(names, name, ':');) prefixes.push_back(name);
    // The fixture that readies them was skipped; so is every test.
    if (!fs::exists(fs::path(prefixes.front()) / "system.reg")) return;
    for (;;) {
      for (const std::string& prefix : prefixes) {
        // Not handed on to the processes the test starts (O_CLOEXEC), which
        // would hold the lock past the test's end.
        const int lock = OpenOrFail(prefix + ".lock", O_RDWR | O_CREAT);
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
          setenv("WINEPREFIX", prefix.c_str(), 1);
          return;
        }
        close(lock);
      }
      usleep(100'000);
    }
  }
};

[[maybe_unused]] testing::Environment* const kWinePrefixEnvironment =
    testing::AddGlobalTestEnvironment(new WinePrefixEnvironment);

}  // namespace

std::optional<std::string> WhyNotNativeLinux(std::string_view means) {
  const std::string launcher = Launcher();
  if (launcher.empty() || fs::path(launcher).filename().string().starts_with("qemu-")) {
    return std::nullopt;
  }
  return "needs " + std::string(means) +
         " of a program run natively on Linux, but it runs through " + launcher;
}

std::optional<std::string> WhyNoCharsetConversion() {
  const char* why_not = std::getenv("KESTRELMOOR3_NO_CHARSET_CONVERSION");
  if (why_not == nullptr || *why_not == '\0') return std::nullopt;
  return "character-set conversion, but " + std::string(why_not);
}

bool UnderWine() {
  return fs::path(Launcher()).filename().string().starts_with("wine");
}

std::string InCLocaleCharset(std::string_view utf8) {
  if (!UnderWine()) return std::string(utf8);
  std::string text;
  while (!utf8.empty()) {
    const auto lead = static_cast<unsigned char>(utf8.front());
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view character = utf8.substr(0, length);
    try {
      text += Converted(character, "CP1252");
    } catch (const std::runtime_error&) {
      text += '?';
    }
    utf8.remove_prefix(character.size());
  }
  return text;
}

bool ShortRun() {
  const char* short_run = std::getenv("KESTRELMOOR3_SHORT_RUN");
  return short_run != nullptr && std::string_view(short_run) == "1";
}

fs::path ProgramPath() {
  const char* path = std::getenv("KESTRELMOOR3_EXE");
  return path != nullptr && *path != '\0' ? fs::path(path) : fs::path(KESTRELMOOR3_DEFAULT_EXE);
}

std::string ProgramFileName() {
  return ProgramPath().filename().string();
}

const ProgramArchitecture& ProgramBuiltFor() {
  static const ProgramArchitecture architecture{
      KESTRELMOOR3_PROGRAM_MULTIARCH, KESTRELMOOR3_PROGRAM_BIG_ENDIAN != 0,
      KESTRELMOOR3_PROGRAM_WORD_BITS, KESTRELMOOR3_PROGRAM_FOREIGN != 0};
  return architecture;
}

std::string LocaleByteOrderOption() {
  return ProgramBuiltFor().big_endian ? "--big-endian" : "--little-endian";
}

RunningProgram::RunningProgram(const Invocation& invocation)
    : RunningProgram(
          [&invocation] {
            std::vector<std::string> command = invocation.prefix;
            if (const std::string launcher = Launcher(); !launcher.empty()) {
              command.push_back(launcher);
            }
            command.push_back(
                (invocation.program.empty() ? ProgramPath() : invocation.program).string());
            command.insert(command.end(), invocation.arguments.begin(), invocation.arguments.end());
            return command;
          }(),
          invocation) {}

RunningProgram::RunningProgram(const std::vector<std::string>& command, const Invocation& settings)
    : output_(settings.output) {
  std::vector<std::string> arguments = command;
  std::vector<std::string> environment = ChildEnvironment(settings.environment);
  const std::vector<char*> argv = NullTerminated(arguments);
  const std::vector<char*> envp = NullTerminated(environment);

  errors_file_ = scratch_ / "errors";
  int errors = OpenOrFail(errors_file_, O_WRONLY | O_CREAT | O_TRUNC);
  int input = OpenOrFail("/dev/null", O_RDONLY);
  int child_output = -1;
  switch (output_) {
    case Output::kPipe:
    case Output::kBrokenPipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe2");
      reader_ = ends[0];
      child_output = ends[1];
      if (output_ == Output::kBrokenPipe) CloseIfOpen(reader_);
      break;
    }
    case Output::kFile:
      output_file_ = scratch_ / "output";
      child_output = OpenOrFail(output_file_, O_WRONLY | O_CREAT | O_TRUNC);
      break;
    case Output::kTerminal: {
      // Raw mode, so that the terminal passes the program's bytes unchanged
      // (no LF to CR LF, no echo).
      termios settings_raw{};
      cfmakeraw(&settings_raw);
      if (openpty(&reader_, &child_output, nullptr, &settings_raw, nullptr) != 0) Fail("openpty");
      fcntl(reader_, F_SETFD, FD_CLOEXEC);
      fcntl(child_output, F_SETFD, FD_CLOEXEC);
      break;
    }
    case Output::kClosed:
      break;
    case Output::kDevFull:
      child_output = OpenOrFail("/dev/full", O_WRONLY);
      break;
    case Output::kDevNull:
      child_output = OpenOrFail("/dev/null", O_WRONLY);
      break;
  }

  if (child_output != -1) {
    std::error_code unknown;
    output_target_ =
        fs::read_symlink("/proc/self/fd/" + std::to_string(child_output), unknown).string();
  }

  pid_ = fork();
  if (pid_ == -1) Fail("fork");
  if (pid_ == 0) {
    // As a shell starts a program: default signal handling, a session of
    // its own (and so its terminal, when it has one).
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    if (!settings.directory.empty() && chdir(settings.directory.c_str()) != 0) _exit(126);
    dup2(input, 0);
    dup2(errors, 2);
    if (child_output == -1) {
      close(1);
    } else {
      dup2(child_output, 1);
    }
    execvpe(argv[0], argv.data(), envp.data());
    const char message[] = "harness: cannot start the command\n";
    [[maybe_unused]] const ssize_t ignored = write(2, message, sizeof message - 1);
    _exit(127);
  }
  CloseIfOpen(child_output);
  CloseIfOpen(input);
  CloseIfOpen(errors);
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !exit_status_) {
    Kill();
    Wait();
  }
  CloseIfOpen(reader_);
}

bool RunningProgram::ReadSome() {
  if (reader_ == -1) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(reader_, buffer, sizeof buffer);
    if (count > 0) {
      read_.append(buffer, static_cast<std::size_t>(count));
      return true;
    }
    if (count == -1 && errno == EINTR) continue;
    // The end of a pipe, or EIO from a terminal whose other side is gone.
    CloseIfOpen(reader_);
    return false;
  }
}

const std::string& RunningProgram::ReadUntil(std::string_view marker) {
  while (read_.find(marker) == std::string::npos && ReadSome()) {
  }
  return read_;
}

namespace {

// libfaketime (FrozenClock) names the clock it shares with the program's
// children after the program's process number, and removes it when the
// program exits through the C library. A program killed by a signal, or
// ended by Wine without it, leaves it in /dev/shm, and the faketime wrapper
// (which reprotest runs) refuses to start under that number later. While the
// ended process is not reaped, its number is nobody else's.
void RemoveClockLeftBy(pid_t ended) {
  const std::string number = std::to_string(ended);
  shm_unlink(("/faketime_shm_" + number).c_str());
  sem_unlink(("/faketime_sem_" + number).c_str());
}

}  // namespace

bool RunningProgram::Reaped(bool block) {
  if (exit_status_) return true;
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &ended,
                WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) == -1) {
    if (errno != EINTR) Fail("waitid");
  }
  if (ended.si_pid == 0) return false;
  RemoveClockLeftBy(pid_);
  int status = 0;
  while (waitpid(pid_, &status, 0) == -1) {
    if (errno != EINTR) Fail("waitpid");
  }
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool RunningProgram::StillRunning() {
  return !Reaped(false);
}

// The whole process group: a prefix such as strace runs the program as a
// child of its own, which must not outlive the test.
void RunningProgram::Kill() {
  if (!exit_status_) kill(-pid_, SIGKILL);
}

void RunningProgram::Wait() {
  Reaped(true);
}

namespace {

// Whether `line` is what gcov's run-time library says when a counted build
// (the coverage preset) cannot write its counts at exit: as an unprivileged
// user it cannot open the build folder's .gcda files, under a file-size limit
// it cannot write them whole. The same limit also cuts standard error when
// it is a file, so a last line without its end may be any beginning of such
// a line. The program's own messages never start so.
bool IsCountersMessage(std::string_view line) {
  const bool cut = !line.ends_with('\n');
  for (const std::string_view start : {"profiling:", "libgcov profiling error:"}) {
    if (line.starts_with(start) || (cut && !line.empty() && start.starts_with(line))) return true;
  }
  return false;
}

// Standard error without the counted build's messages.
std::string WithoutCountersMessages(std::string_view errors) {
  std::string kept;
  std::size_t start = 0;
  while (start < errors.size()) {
    const std::size_t end = std::min(errors.find('\n', start), errors.size() - 1) + 1;
    const std::string_view line = errors.substr(start, end - start);
    if (!IsCountersMessage(line)) kept += line;
    start = end;
  }
  return kept;
}

}  // namespace

Outcome RunningProgram::Finish() {
  while (ReadSome()) {
  }
  Wait();
  Outcome outcome;
  outcome.exit_status = *exit_status_;
  outcome.output = output_ == Output::kFile ? ReadBytes(output_file_) : read_;
  outcome.errors = WithoutCountersMessages(ReadBytes(errors_file_));
  outcome.output_target = output_target_;
  return outcome;
}

Outcome RunProgram(const Invocation& invocation) {
  return RunningProgram(invocation).Finish();
}

namespace {

// The path Wine's drive Z: gives a Unix path.
std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + fs::absolute(path).string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

}  // namespace

Outcome RunWithCommandLine(std::string_view arguments, const Invocation& settings) {
  if (!UnderWine()) throw std::logic_error("a Windows command line needs Wine");
  const TempDir folder;
  const fs::path script = folder / "run.bat";
  WriteBytes(script, "@\"" + WindowsPath(ProgramPath()) + "\" " + std::string(arguments) + "\r\n");
  // Wine starts the program with the loader its executable needs.
  return RunWindowsCommand({"cmd.exe", "/c", WindowsPath(script)}, settings);
}

Outcome RunWindowsCommand(const std::vector<std::string>& command, const Invocation& settings) {
  if (!UnderWine()) throw std::logic_error("a Windows command needs Wine");
  // Windows' own programs are helpers: they run through Wine's 64-bit loader
  // where that stands beside the launcher, natively where 32-bit code is
  // emulated.
  const fs::path launcher = Launcher();
  const fs::path wine64 = launcher.parent_path() / "wine64";
  std::vector<std::string> full = settings.prefix;
  full.push_back(fs::exists(wine64) ? wine64.string() : launcher.string());
  full.insert(full.end(), command.begin(), command.end());
  Outcome outcome = RunningProgram(full, settings).Finish();
  // Now and then Wine fails to start one of its own programs, saying
  // "ShellExecuteEx failed" before anything of the command ran: a fault of
  // Wine's, not of the program under test, which never says so. Such a
  // command is started once more.
  if (outcome.exit_status != 0 &&
      (outcome.output + outcome.errors).find("ShellExecuteEx failed") != std::string::npos) {
    outcome = RunningProgram(full, settings).Finish();
  }
  return outcome;
}

Outcome RunCommand(const std::vector<std::string>& command,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
  Invocation settings;
  settings.environment = environment;
  return RunningProgram(command, settings).Finish();
}

OwnWinePrefix::OwnWinePrefix() {
  const char* script = std::getenv("KESTRELMOOR3_WINE_PREFIX_SCRIPT");
  const char* loader = std::getenv("KESTRELMOOR3_WINE_PREFIX_LOADER");
  const char* held = std::getenv("WINEPREFIX");
  if (script == nullptr || loader == nullptr || held == nullptr) {
    throw std::logic_error(
        "a Wine prefix of its own needs WINEPREFIX, KESTRELMOOR3_WINE_PREFIX_SCRIPT and "
        "KESTRELMOOR3_WINE_PREFIX_LOADER");
  }
  script_ = script;
  loader_ = loader;
  held_ = held;
  const fs::path prefix = folder_ / "prefix";
  setenv("WINEPREFIX", prefix.c_str(), 1);
  const Outcome made = RunCommand({script_, "own", loader_, held_});
  if (made.exit_status != 0) {
    setenv("WINEPREFIX", held_.c_str(), 1);
    throw std::runtime_error("no Wine prefix of its own: " + made.output + made.errors);
  }
}

OwnWinePrefix::~OwnWinePrefix() {
  RunCommand({script_, "stop", loader_});
  setenv("WINEPREFIX", held_.c_str(), 1);
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kestrelmoor3-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> WriteTrace::prefix() const {
  // A sanitizer build's leak check traces the process itself at its end,
  // which cannot work under strace: -E turns it off for traced runs only
  // (other builds ignore the variable).
  return {"strace",      "-E", "LSAN_OPTIONS=detect_leaks=0", "-f", "-qq", "-y", "-e",
          "trace=write", "-o", (folder_ / "log").string()};
}

std::vector<WriteCall> WriteTrace::Calls() const {
  // [pid] write(FD<TARGET>, "bytes"..., SIZE) = RESULT, with strace's padding
  // before the "=". A call that another process's call interrupts in the log
  // comes in two lines: "... SIZE <unfinished ...>", then, later,
  // "PID <... write resumed>) = RESULT".
  static const std::regex kWrite(
      R"(^(?:(\d+)\s+)?write\((\d+)<(.*?)>, ".*"(?:\.\.\.)?, (\d+)(?:\)\s*=\s*(-?\d+)| <unfinished \.\.\.>$))");
  static const std::regex kResumed(R"(^(\d+)\s+<\.\.\. write resumed>\)\s*=\s*(-?\d+))");
  std::vector<WriteCall> calls;
  std::map<std::string, std::size_t> unfinished;  // by process: the call's index
  std::istringstream log(ReadBytes(folder_ / "log"));
  for (std::string line; std::getline(log, line);) {
    std::smatch match;
    if (std::regex_search(line, match, kWrite)) {
      const bool finished = match[5].matched;
      if (!finished) unfinished[match[1]] = calls.size();
      calls.push_back({std::stoi(match[2]), match[3], std::stoul(match[4]),
                       finished ? std::stol(match[5]) : 0});
    } else if (std::regex_search(line, match, kResumed) && unfinished.count(match[1]) != 0) {
      calls[unfinished[match[1]]].result = std::stol(match[2]);
      unfinished.erase(match[1]);
    }
  }
  // A build with gcov's counters (the coverage preset) writes them to its
  // .gcda files as it exits: those writes are not the program's.
  std::erase_if(calls, [](const WriteCall& call) { return call.target.ends_with(".gcda"); });
  return calls;
}

std::vector<std::size_t> WriteTrace::SizesTo(int descriptor) const {
  std::vector<std::size_t> sizes;
  for (const WriteCall& call : Calls()) {
    if (call.descriptor == descriptor) sizes.push_back(call.size);
  }
  return sizes;
}

std::vector<std::size_t> WriteTrace::SizesTo(const fs::path& path) const {
  return SizesToTarget(fs::weakly_canonical(path).string());
}

std::vector<std::size_t> WriteTrace::SizesToTarget(std::string_view target) const {
  std::vector<std::size_t> sizes;
  for (const WriteCall& call : Calls()) {
    if (call.target == target) sizes.push_back(call.size);
  }
  return sizes;
}

std::string LocaleFolder(const std::vector<std::string>& names) {
  static TempDir folder;
  static std::set<std::string> built;
  for (const std::string& name : names) {
    if (built.count(name) != 0) continue;
    const std::size_t dot = name.find('.');
    const std::string source = name.substr(0, dot);
    std::string charmap = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
    if (charmap == "SJIS") charmap = "SHIFT_JIS";
    // -c: the Shift_JIS map draws warnings about its ASCII range; write
    // the locale anyway.
    const Outcome built_locale =
        RunCommand({"localedef", "-c", "--no-warnings=ascii", LocaleByteOrderOption(), "-i", source,
                    "-f", charmap, (folder / name).string()});
    if (!fs::exists(folder / name / "LC_CTYPE")) {
      throw std::runtime_error("localedef could not build " + name + ": " + built_locale.errors);
    }
    built.insert(name);
  }
  return folder.path().string();
}

// libfaketime preloaded straight into the program, as `faketime -f` would
// do, but with no wrapper process in between: the program is the process
// that the harness started, so the clock that libfaketime names after it is
// the one the harness removes when it ends (RemoveClockLeftBy).
std::vector<std::string> FrozenClock(std::string_view when) {
  static const std::string library = []() -> std::string {
    if (const char* named = std::getenv("KESTRELMOOR3_FAKETIME"); named != nullptr && *named) {
      if (!fs::exists(named)) throw std::runtime_error(std::string(named) + " does not exist");
      return std::string(named);
    }
    const std::string multiarch = ProgramBuiltFor().multiarch;
    // This machine's own program: "$LIB" lets the dynamic loader take the
    // library of each process's own architecture (32-bit Wine's loader
    // needs the i386 one, Wine's 64-bit part this machine's).
    if (!ProgramBuiltFor().foreign &&
        fs::exists("/usr/lib/" + multiarch + "/faketime/libfaketime.so.1")) {
      return "/usr/$LIB/faketime/libfaketime.so.1";
    }
    for (const std::string& folder :
         {"/usr/lib/" + multiarch + "/faketime", std::string("/usr/lib/faketime"),
          std::string("/usr/local/lib/faketime"), std::string("/usr/lib64/faketime")}) {
      const fs::path candidate = fs::path(folder) / "libfaketime.so.1";
      if (fs::exists(candidate)) return candidate.string();
      // The other folders hold this machine's own library only.
      if (ProgramBuiltFor().foreign) break;
    }
    throw std::runtime_error("libfaketime.so.1 for " + multiarch +
                             " not found: install the faketime package (libfaketime:ARCH), or "
                             "name one in KESTRELMOOR3_FAKETIME");
  }();
  // Libraries to preload beside it (KESTRELMOOR3_FAKETIME_PRELOAD): the
  // bridge that lets it reach a 32-bit program built with 64-bit time.
  const char* more = std::getenv("KESTRELMOOR3_FAKETIME_PRELOAD");
  const std::string preload = more != nullptr && *more != '\0' ? library + " " + more : library;
  return {"env", "LD_PRELOAD=" + preload, "FAKETIME=" + std::string(when)};
}

std::optional<std::string> WhyNoFrozenClockPast2038() {
  if (ProgramBuiltFor().word_bits == 64) return std::nullopt;
  return "libfaketime 0.9.10 (Debian 12) sets the clock of a 32-bit program through its "
         "32-bit time calls, which end in January 2038";
}

std::string Converted(std::string_view utf8, const char* charset) {
  const iconv_t converter = iconv_open(charset, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) Fail(std::string("iconv_open ") + charset);
  std::string input(utf8);
  std::string output(input.size() * 4 + 16, '\0');
  char* in = input.data();
  std::size_t in_left = input.size();
  char* out = output.data();
  std::size_t out_left = output.size();
  const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) Fail(std::string("iconv to ") + charset);
  output.resize(output.size() - out_left);
  return output;
}

std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return lines;
}

std::string StartBannerBeginning(std::string_view limit) {
  return "Tolvane6(" + std::string(limit) + ") \x8A\x4A\x8E\x6E";
}

std::string EndBannerBeginning(std::string_view limit) {
  return "Tolvane6(" + std::string(limit) + ") \x8F\x49\x97\xB9";
}

testing::AssertionResult IsCompleteRun(const Outcome& outcome, std::string_view limit) {
  const std::vector<std::string> lines = CrLfLines(outcome.output);
  if (outcome.exit_status != 0 || !outcome.errors.empty() || lines.size() != 2 ||
      !outcome.output.ends_with("\r\n") || !lines[0].starts_with(StartBannerBeginning(limit)) ||
      !lines[1].starts_with(EndBannerBeginning(limit))) {
    return testing::AssertionFailure()
           << "expected a complete run with limit " << limit << ", got exit status "
           << outcome.exit_status << ", output " << testing::PrintToString(outcome.output)
           << ", errors " << testing::PrintToString(outcome.errors);
  }
  return testing::AssertionSuccess();
}

std::string PrimeLines(int limit) {
  std::string text;
  if (limit < 2) return text;
  std::vector<bool> composite(static_cast<std::size_t>(limit) + 1);
  for (int n = 2; n <= limit; ++n) {
    if (composite[static_cast<std::size_t>(n)]) continue;
    text += std::to_string(n) + "\r\n";
    for (long long multiple = static_cast<long long>(n) * n; multiple <= limit; multiple += n) {
      composite[static_cast<std::size_t>(multiple)] = true;
    }
  }
  return text;
}

}  // namespace kestrelmoor3::e2e
