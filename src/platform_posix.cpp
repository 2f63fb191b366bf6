// The platform layer on POSIX systems (Linux with glibc first of all).
//
// errno values are translated into the Windows error codes the rest of the
// program speaks (posix_errors.cpp).
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale() and locale_t are POSIX
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "code_page.h"
#include "platform.h"
#include "posix_clock.h"
#include "posix_errors.h"
#include "posix_locale.h"
#include "posix_processor.h"

// Start of the running program's image, set by the linker (hence the
// reserved name).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" const char __executable_start[];

namespace kestrelmoor3::platform {
namespace {

constexpr int kStandardOutput = 1;
// Descriptors below this one are standard input, output and error.
constexpr int kFirstFreeDescriptor = 3;

bool standard_output_was_open = false;
std::vector<std::string> arguments;
std::string invocation_name;

bool IsOpenDescriptor(int descriptor) {
  return fcntl(descriptor, F_GETFD) != -1;
}

std::string_view AfterLastSlash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The C and POSIX locales have no character set of their own here: their
// console text is UTF-8.
bool ConsoleSpeaksUtf8() {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  const std::string_view name = locale == nullptr ? "C" : locale;
  if (name == "C" || name == "POSIX" || name.substr(0, 2) == "C.") return true;
  const std::string_view codeset = nl_langinfo(CODESET);
  return codeset == "UTF-8" || codeset == "utf8";
}

// The LC_TIME strings of the locale selected at start.
PosixTimeLocale ReadTimeLocale() {
  static constexpr nl_item kShortMonths[12] = {ABMON_1, ABMON_2,  ABMON_3,  ABMON_4,
                                               ABMON_5, ABMON_6,  ABMON_7,  ABMON_8,
                                               ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static constexpr nl_item kFullMonths[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                              MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static constexpr nl_item kShortWeekdays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                                ABDAY_5, ABDAY_6, ABDAY_7};
  static constexpr nl_item kFullWeekdays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};

  PosixTimeLocale locale;
  const char* name = std::setlocale(LC_TIME, nullptr);
  locale.name = name == nullptr ? "C" : name;
  // The texts come in LC_TIME's character set, which need not be LC_CTYPE's.
  const locale_t time_locale = newlocale(LC_CTYPE_MASK, locale.name.c_str(), locale_t{});
  if (time_locale != locale_t{}) {
    locale.codeset = nl_langinfo_l(CODESET, time_locale);
    freelocale(time_locale);
  }
  locale.date_format = nl_langinfo(D_FMT);
  locale.time_format = nl_langinfo(T_FMT);
  locale.time_format_ampm = nl_langinfo(T_FMT_AMPM);
  locale.morning_marker = nl_langinfo(AM_STR);
  locale.afternoon_marker = nl_langinfo(PM_STR);
  for (std::size_t i = 0; i < 12; ++i) {
    locale.short_month_names[i] = nl_langinfo(kShortMonths[i]);
    locale.full_month_names[i] = nl_langinfo(kFullMonths[i]);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    locale.short_weekday_names[i] = nl_langinfo(kShortWeekdays[i]);
    locale.full_weekday_names[i] = nl_langinfo(kFullWeekdays[i]);
  }
  return locale;
}

const PosixTimeLocale& TimeLocale() {
  static const PosixTimeLocale locale = ReadTimeLocale();
  return locale;
}

}  // namespace

void PrepareProcess(int argc, char** argv) {
  standard_output_was_open = IsOpenDescriptor(kStandardOutput);
  // A closed pipe or a file-size limit must come back as an error code, not
  // end the process before the failure is reported.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  // All categories together, as a C program selects the user's locale: a
  // locale that cannot be loaded whole leaves the C locale in force. Neither
  // this nor the two calls above has a failure to act on.
  static_cast<void>(std::setlocale(LC_ALL, ""));
  if (argc > 0 && argv[0] != nullptr) invocation_name = argv[0];
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
}

std::vector<std::string> CommandLineArguments() {
  return arguments;
}

std::string ProgramFileName() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    return std::string(AfterLastSlash(std::string_view(path, static_cast<std::size_t>(length))));
  }
  return std::string(AfterLastSlash(invocation_name));
}

OpenOutcome StandardOutputHandle() {
  // A descriptor that was closed at start: as a write to it would fail.
  if (!standard_output_was_open) return {kNoHandle, FromErrno(EBADF)};
  return {kStandardOutput, kNoError};
}

OpenOutcome CreateOutputFile(const std::string& name) {
  int descriptor;
  do {
    descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (descriptor == -1 && errno == EINTR);
  if (descriptor == -1) return {kNoHandle, FromErrno(errno)};
  // With a standard descriptor closed, the file would take its number and
  // receive whatever was meant for it; move it out of their way.
  if (descriptor < kFirstFreeDescriptor) {
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
    const int error = errno;
    close(descriptor);
    if (moved == -1) return {kNoHandle, FromErrno(error)};
    descriptor = moved;
  }
  return {descriptor, kNoError};
}

FileKind KindOfFile(FileHandle handle) {
  struct stat status;
  if (fstat(static_cast<int>(handle), &status) != 0) return FileKind::kUnknown;
  return S_ISCHR(status.st_mode) ? FileKind::kCharacterDevice : FileKind::kOther;
}

WriteOutcome WriteSome(FileHandle handle, std::string_view bytes) {
  for (;;) {
    const ssize_t written = write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (written >= 0) return {static_cast<std::size_t>(written), kNoError};
    if (errno != EINTR) return {0, FromErrno(errno)};
  }
}

ErrorCode CloseFile(FileHandle handle) {
  // On Linux the descriptor is gone even when close() reports EINTR.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return FromErrno(errno);
  return kNoError;
}

std::string EncodeForConsole(std::string_view utf8) {
  if (ConsoleSpeaksUtf8()) return std::string(utf8);
  const iconv_t converter = iconv_open(nl_langinfo(CODESET), "UTF-8");
  // iconv_open's failure value is (iconv_t)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string encoded;
  std::string input(utf8);
  char* in = input.data();
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char out_buffer[64];
    char* out = out_buffer;
    std::size_t out_left = sizeof out_buffer;
    const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    encoded.append(out_buffer, static_cast<std::size_t>(out - out_buffer));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character the target cannot hold, or a broken sequence: one '?'.
      encoded += '?';
      const std::size_t skip = CharacterLength(kCodePageUtf8, std::string_view(in, in_left));
      in += skip;
      in_left -= skip;
    }
  }
  char* out = nullptr;
  std::size_t out_left = 0;
  iconv(converter, nullptr, nullptr, &out, &out_left);
  iconv_close(converter);
  return encoded;
}

bool DividesInHardware() {
  // The C library names the bits only where the baseline leaves the divide
  // instruction out (32-bit ARM: ARMv7-A has none, Cortex-A7 and A15 have it).
#ifdef HWCAP_ARM_IDIVA
  static_assert(HWCAP_ARM_IDIVA == kArmDivideInArmState &&
                HWCAP_ARM_IDIVT == kArmDivideInThumbState);
  // The loop that divides is compiled to the instruction set of this file:
  // the build sets neither -marm nor -mthumb for either.
#ifdef __thumb2__
  constexpr ArmInstructionSet kLoopCode = ArmInstructionSet::kThumb;
#else
  constexpr ArmInstructionSet kLoopCode = ArmInstructionSet::kArm;
#endif
  return ArmDividesInHardware(getauxval(AT_HWCAP), kLoopCode);
#else
  return true;
#endif
}

std::uint32_t ImageOffsetOf(const void* code_address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code_address) -
                                    reinterpret_cast<std::uintptr_t>(__executable_start));
}

LocalTime ReadLocalTime() {
  timespec now{};
  // A clock that cannot be read at all stands at its start, 1 January 1970
  // (UTC): a real date, and one no reader takes for today.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) now = timespec{};
  std::tm local{};
  // glibc's localtime_r fails only for a clock whose year it cannot count
  // (EOVERFLOW), and leaves the fields half set then: the nearest moment it
  // can count stands in. A failure of any other kind gets the same, a real
  // date rather than fields left unset.
  if (localtime_r(&now.tv_sec, &local) == nullptr) return NearestCountableMoment(now.tv_sec > 0);
  LocalTime time;
  // A clock set past the years an int can count must not overflow here.
  time.year = static_cast<int>(
      std::min<long long>(local.tm_year + 1900LL, std::numeric_limits<int>::max()));
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  time.weekday = local.tm_wday;
  return time;
}

std::optional<std::string> QueryLocaleItem(std::uint32_t item) {
  return AnswerLocaleItem(TimeLocale(), item);
}

std::uint16_t LocalePrimaryLanguage() {
  return PrimaryLanguageOfLocale(TimeLocale().name);
}

// The C library knows no calendars with eras.
std::optional<std::string> FormatAlternativeCalendarDate(const LocalTime& /*time*/,
                                                         std::string_view /*picture*/) {
  return std::nullopt;
}

void EndProcess(int exit_status) {
  std::exit(exit_status);
}

}  // namespace kestrelmoor3::platform
