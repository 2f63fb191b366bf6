// The report a failed input or output statement leaves on standard output,
// and the end of the run it brings.
#pragma once

#include <string>
#include <string_view>

namespace kestrelmoor3 {

class EInOutError;
class TextChannel;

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
