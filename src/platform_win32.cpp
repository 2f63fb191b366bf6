// The platform layer on Windows, through the ANSI ("A") functions of the
// Win32 API. Error codes are Windows' own and pass through unchanged.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform.h"
#include "win32_command_line.h"

// Start of the running program's image, set by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace kestrelmoor3::platform {
namespace {

// Text settings are read into a buffer of this many bytes; a longer value
// counts as a failed query.
constexpr int kLocaleBufferSize = 256;
// The longest path GetModuleFileNameA can return.
constexpr DWORD kMaxModulePath = 32768;

// argv[0] as the C runtime split it, for when the module's path cannot be had.
std::string invocation_name;

HANDLE AsWindowsHandle(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}
FileHandle FromWindowsHandle(HANDLE handle) {
  return reinterpret_cast<FileHandle>(handle);
}

// The calling thread's last error, never 0: a failure must not read as success.
ErrorCode LastError() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
}

}  // namespace

void PrepareProcess(int argc, char** argv) {
  // A console program: a missing disk or a drive that is not ready comes back
  // as an error code instead of a dialog box waiting for someone to click it.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS);
  if (argc > 0 && argv[0] != nullptr) invocation_name = argv[0];
}

// The C runtime's own split of the command line follows other rules; the
// program takes the raw line and splits it itself.
std::vector<std::string> CommandLineArguments() {
  return SplitCommandLine(GetCommandLineA(), GetACP());
}

std::string ProgramFileName() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return FileNameOfPath(invocation_name, GetACP());
    if (length < size) {
      path.resize(length);
      return FileNameOfPath(path, GetACP());
    }
    if (size >= kMaxModulePath) return FileNameOfPath(invocation_name, GetACP());
    path.resize(std::min<std::size_t>(path.size() * 2, kMaxModulePath));
  }
}

OpenOutcome StandardOutputHandle() {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) return {kNoHandle, LastError()};
  // A process started without standard output has a null handle: no handle
  // at all, like a closed one.
  if (handle == nullptr) return {kNoHandle, ERROR_INVALID_HANDLE};
  return {FromWindowsHandle(handle), kNoError};
}

OpenOutcome CreateOutputFile(const std::string& name) {
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {kNoHandle, LastError()};
  return {FromWindowsHandle(handle), kNoError};
}

FileKind KindOfFile(FileHandle handle) {
  switch (GetFileType(AsWindowsHandle(handle))) {
    case FILE_TYPE_CHAR:
      return FileKind::kCharacterDevice;
    case FILE_TYPE_UNKNOWN:
      return FileKind::kUnknown;
    default:
      return FileKind::kOther;
  }
}

WriteOutcome WriteSome(FileHandle handle, std::string_view bytes) {
  const DWORD part =
      static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
  DWORD written = 0;
  if (!WriteFile(AsWindowsHandle(handle), bytes.data(), part, &written, nullptr)) {
    return {0, LastError()};
  }
  return {written, kNoError};
}

ErrorCode CloseFile(FileHandle handle) {
  return CloseHandle(AsWindowsHandle(handle)) ? kNoError : LastError();
}

std::string EncodeForConsole(std::string_view utf8) {
  if (utf8.empty() || GetACP() == CP_UTF8) return std::string(utf8);
  const int utf8_length = static_cast<int>(utf8.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8_length, nullptr, 0);
  if (wide_length <= 0) return std::string(utf8);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8_length, wide.data(), wide_length);

  // No best fit: a character the code page cannot hold becomes '?', not a
  // look-alike.
  constexpr DWORD kFlags = WC_NO_BEST_FIT_CHARS;
  const char kDefaultChar[] = "?";
  const int ansi_length = WideCharToMultiByte(CP_ACP, kFlags, wide.data(), wide_length, nullptr, 0,
                                              kDefaultChar, nullptr);
  if (ansi_length <= 0) return std::string(utf8);
  std::string ansi(static_cast<std::size_t>(ansi_length), '\0');
  WideCharToMultiByte(CP_ACP, kFlags, wide.data(), wide_length, ansi.data(), ansi_length,
                      kDefaultChar, nullptr);
  return ansi;
}

bool DividesInHardware() {
  // Every processor Windows runs this program on divides in hardware.
  return true;
}

std::uint32_t ImageOffsetOf(const void* code_address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code_address) -
                                    reinterpret_cast<std::uintptr_t>(&__ImageBase));
}

LocalTime ReadLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.millisecond = now.wMilliseconds;
  time.weekday = now.wDayOfWeek;
  return time;
}

std::optional<std::string> QueryLocaleItem(std::uint32_t item) {
  char value[kLocaleBufferSize];
  const int length = GetLocaleInfoA(GetThreadLocale(), item, value, kLocaleBufferSize);
  if (length <= 0) return std::nullopt;
  // The length counts the terminating zero byte.
  return std::string(value, strnlen(value, static_cast<std::size_t>(length)));
}

std::uint16_t LocalePrimaryLanguage() {
  return static_cast<std::uint16_t>(PRIMARYLANGID(LANGIDFROMLCID(GetThreadLocale())));
}

std::optional<std::string> FormatAlternativeCalendarDate(const LocalTime& time,
                                                         std::string_view picture) {
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(time.year);
  date.wMonth = static_cast<WORD>(time.month);
  date.wDayOfWeek = static_cast<WORD>(time.weekday);
  date.wDay = static_cast<WORD>(time.day);
  date.wHour = static_cast<WORD>(time.hour);
  date.wMinute = static_cast<WORD>(time.minute);
  date.wSecond = static_cast<WORD>(time.second);
  date.wMilliseconds = static_cast<WORD>(time.millisecond);
  // GetDateFormatA knows the era's name as g and gg only; a longer run
  // would come out as several names.
  std::string format;
  for (std::size_t at = 0; at < picture.size(); ++at) {
    const bool third_g =
        picture[at] == 'g' && at >= 2 && picture[at - 1] == 'g' && picture[at - 2] == 'g';
    if (!third_g) format += picture[at];
  }
  char text[kLocaleBufferSize];
  const int length = GetDateFormatA(GetThreadLocale(), DATE_USE_ALT_CALENDAR, &date, format.c_str(),
                                    text, kLocaleBufferSize);
  if (length <= 0) return std::nullopt;
  return std::string(text, strnlen(text, static_cast<std::size_t>(length)));
}

void EndProcess(int exit_status) {
  ExitProcess(static_cast<UINT>(exit_status));
}

}  // namespace kestrelmoor3::platform
