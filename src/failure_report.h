// The rule that ends the run after a failed input or output statement, and
// the report it leaves on standard output.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace kestrelmoor3 {

class TextChannel;

// A failed input or output statement: its I/O code, the code's message
// (UTF-8) and the place in the program where the failure was noticed.
class EInOutError : public std::exception {
 public:
  EInOutError(std::uint32_t code, std::uint32_t location);

  std::uint32_t code() const { return code_; }
  std::uint32_t location() const { return location_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::uint32_t code_;
  std::uint32_t location_;
  std::string message_;
};

// The message for an I/O code, in UTF-8.
std::string MessageForInOutCode(std::uint32_t code);

// Called after every input or output statement: when the statement left an
// I/O result, takes it and throws EInOutError located at the call of this
// check. Kept out of line so that each call site has an address of its own;
// do not call it as the last statement of a function, where the compiler may
// turn the call into a jump and lose that address.
void CheckInOut();

// The report's bytes, without the CR LF that follows it: header line naming
// the exception class, the program and the location, then LF and the
// message with a full stop. `encode` turns the fixed UTF-8 texts into the
// console's character set; the program name is taken as it is.
using TextEncoder = std::string (*)(std::string_view utf8);
std::string ComposeFailureReport(const EInOutError& failure, std::string_view program_name,
                                 TextEncoder encode);

// Ends the process after `failure`: hands over what standard output holds,
// writes the report straight to standard output's handle, exits with 1.
[[noreturn]] void ReportFailureAndExit(const EInOutError& failure, TextChannel& standard_output);

}  // namespace kestrelmoor3
