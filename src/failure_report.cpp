#include "failure_report.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "in_out_result.h"
#include "platform.h"
#include "text_channel.h"

namespace kestrelmoor3 {
namespace {

constexpr std::string_view kExceptionClassName = "EInOutError";
constexpr std::string_view kReportHeader = "%sがモジュール %s の %p で発生しました。";
constexpr std::size_t kMaxReportLength = 1023;

// Fills the header's %s, %s and %p, in that order, with the given fields.
std::string FillHeader(std::string_view header, std::string_view class_name,
                       std::string_view program_name, std::string_view location) {
  const std::array<std::string_view, 3> fields{class_name, program_name, location};
  std::string text;
  std::size_t next_field = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const bool directive =
        header[i] == '%' && i + 1 < header.size() && (header[i + 1] == 's' || header[i + 1] == 'p');
    if (directive && next_field < fields.size()) {
      text += fields[next_field++];
      ++i;
    } else {
      text += header[i];
    }
  }
  return text;
}

// snprintf through vsnprintf: the C library checks vsnprintf's buffer
// against its size (FORTIFY) under every compiler, snprintf only under g++,
// whose extension its variadic check needs.
// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-like forwarder has to be variadic
int FormatInto(char* buffer, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

std::string EightHexDigits(std::uint32_t value) {
  char digits[9];
  // Eight digits and the terminating zero always fit.
  static_cast<void>(FormatInto(digits, sizeof digits, "%08X", static_cast<unsigned>(value)));
  return std::string(digits, 8);
}

}  // namespace

std::string ComposeFailureReport(const EInOutError& failure, std::string_view program_name,
                                 TextEncoder encode) {
  std::string report = FillHeader(encode(kReportHeader), kExceptionClassName, program_name,
                                  EightHexDigits(failure.location()));
  report += '\n';
  report += encode(failure.message());
  if (report.back() != '.') report += '.';
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  return report;
}

void ReportFailureAndExit(const EInOutError& failure, TextChannel& standard_output) {
  standard_output.HandOver();
  TakeInOutResult();
  const std::string report =
      ComposeFailureReport(failure, platform::ProgramFileName(), platform::EncodeForConsole);
  // Two writes, straight to the handle; a failure has nowhere left to go.
  const platform::OpenOutcome handle = platform::StandardOutputHandle();
  if (handle.error == kNoError) {
    WriteEveryByte(handle.handle, report);
    WriteEveryByte(handle.handle, "\r\n");
  }
  platform::EndProcess(1);
}

}  // namespace kestrelmoor3
