// The operating system, behind one narrow interface.
//
// Everything the program asks of the operating system goes through these
// functions; each platform has one implementation file (platform_posix.cpp,
// platform_win32.cpp) and no other file includes a system header. The layer
// stands on nothing of the rest of the program: besides its own files
// (posix_locale.cpp on POSIX, win32_command_line.cpp on Windows) it uses only
// the leaf headers locale_items.h and code_page.h.
//
// Error codes that cross this border are Windows error codes on every
// platform (2 = file not found, 3 = path not found, 5 = access denied,
// 112 = disk full, ...), so a failure reads the same wherever it happened;
// in_out_result.h names those the program produces itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelmoor3::platform {

// A Windows error code; 0 means success.
using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kNoError = 0;

// An open file or device. kNoHandle stands for "none".
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoHandle = -1;

struct OpenOutcome {
  FileHandle handle = kNoHandle;
  ErrorCode error = kNoError;
};

struct WriteOutcome {
  std::size_t written = 0;  // as the system reports it
  ErrorCode error = kNoError;
};

enum class FileKind {
  kCharacterDevice,  // a console or terminal, /dev/null, ...: lines go out at once
  kOther,            // a file, a pipe, ...: output goes out in blocks
  kUnknown,          // the type could not be told
};

// The local wall-clock time, as the user's time zone gives it.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 0;  // 0 = Sunday .. 6 = Saturday
};

// Called once, first thing in main(). Notes whether standard output was open
// at start, keeps later files off the standard descriptors, turns signals for
// broken pipes and file-size limits into error codes, and selects the user's
// locale.
void PrepareProcess(int argc, char** argv);

// The command-line arguments after the program's own name. An argument may be
// empty where the platform can deliver one.
std::vector<std::string> CommandLineArguments();

// The file name of the running program, without its directory.
std::string ProgramFileName();

// Standard output's handle, or the error that tells why there is none (6,
// an invalid handle, for one that was closed or never given).
OpenOutcome StandardOutputHandle();

// Creates `name` anew for writing (an existing file is cut to zero length);
// others may read it meanwhile.
OpenOutcome CreateOutputFile(const std::string& name);

FileKind KindOfFile(FileHandle handle);

// One write of the first bytes of `bytes` (not empty): how many the system
// says it took, or the error that refused them. A write cut short by a signal
// is asked again.
WriteOutcome WriteSome(FileHandle handle, std::string_view bytes);

ErrorCode CloseFile(FileHandle handle);

// Converts UTF-8 text into the character set that the console expects (the
// ANSI code page); a character it cannot hold becomes '?'.
std::string EncodeForConsole(std::string_view utf8);

// True unless the system says that this processor has no divide instruction
// (where an architecture's baseline does not promise one, the kernel tells
// which processors have it).
bool DividesInHardware();

// The offset of a code address from the start of the running program's image.
std::uint32_t ImageOffsetOf(const void* code_address);

LocalTime ReadLocalTime();

// Regional settings, queried by Windows locale item number (LOCALE_SSHORTDATE
// = 31 and so on). Returns the item's text as the locale gives it, or nothing
// when the query fails. Numeric items come as decimal text.
std::optional<std::string> QueryLocaleItem(std::uint32_t item);

// Primary language of the user's locale as Windows numbers it (4 Chinese,
// 17 Japanese, 18 Korean, ...); 0 when it cannot be told.
std::uint16_t LocalePrimaryLanguage();

// `picture` (a Windows date picture such as "gg" or "yy") formatted for
// `time` in the locale's alternative calendar; nothing where the platform
// has none.
std::optional<std::string> FormatAlternativeCalendarDate(const LocalTime& time,
                                                         std::string_view picture);

[[noreturn]] void EndProcess(int exit_status);

}  // namespace kestrelmoor3::platform
