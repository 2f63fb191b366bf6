// The I/O codes and what the program does with them: the codes it produces
// itself, each code's message, the I/O result that an operation leaves behind,
// and the check after each input or output statement that turns a result into
// an EInOutError.
//
// A code is a Windows error code on every platform (see platform.h), 0 for
// success, from the platform layer up to the failure report.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform.h"

namespace kestrelmoor3 {

using platform::ErrorCode;
using platform::kNoError;

// The codes the program produces itself, each with the Windows error that
// bears its number.
// A file name longer than a channel holds (ERROR_PATH_NOT_FOUND).
inline constexpr ErrorCode kNameTooLong = 3;
// An operation that failed without a code of its own, or a write that took
// nothing or claimed more bytes than it was given (ERROR_GEN_FAILURE).
inline constexpr ErrorCode kGeneralFailure = 31;
// A write to, or a close of, a channel that is not open.
inline constexpr ErrorCode kFileNotOpen = 103;
// A handle whose file type cannot be told.
inline constexpr ErrorCode kFileTypeUnknown = 105;

// The I/O result: the code of the last failed operation, 0 when none failed.
// The program runs on one thread, so one result serves every channel. Once
// an operation has set it, every further operation does nothing until it is
// taken.
ErrorCode InOutResult();
// Returns the I/O result and clears it.
ErrorCode TakeInOutResult();
void SetInOutResult(ErrorCode code);

// The message for an I/O code, in UTF-8.
std::string MessageForInOutCode(ErrorCode code);

// A failed input or output statement: its I/O code, the code's message
// (UTF-8) and the place in the program where the failure was noticed.
class EInOutError : public std::exception {
 public:
  EInOutError(ErrorCode code, std::uint32_t location);

  ErrorCode code() const { return code_; }
  std::uint32_t location() const { return location_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorCode code_;
  std::uint32_t location_;
  std::string message_;
};

// Throws EInOutError for the I/O result, which it takes, located at the call
// of this function: its return address, which lies in the function that made
// the check, since CheckInOut is inlined there. Called by CheckInOut alone.
//
// A call of a function that does not return is never made as a jump (a tail
// call), whatever follows the check, so the address stays the check's own;
// and `check_line`, the check's line, gives each check's call an argument of
// its own, so that two checks are not the same code that an optimiser could
// fold into one call.
[[noreturn]] void RaiseInOutError(int check_line);

// Called after every input or output statement: when the statement left an
// I/O result, takes it and throws EInOutError located at this check. It may
// stand anywhere, the last statement of a function included. Always inlined,
// by an unoptimised build too (the counted ones): called, it would give every
// check the one location of its own call of RaiseInOutError.
[[gnu::always_inline]] inline void CheckInOut(int check_line = __builtin_LINE()) {
  if (InOutResult() != kNoError) [[unlikely]] {
    RaiseInOutError(check_line);
  }
}

}  // namespace kestrelmoor3
