#include "failure_report.h"

#include <array>
#include <cstdio>

#include "platform.h"
#include "text_channel.h"

namespace kestrelmoor3 {
namespace {

struct KnownMessage {
  std::uint32_t code;
  std::string_view text;
};

// Searched in order; the first match wins.
constexpr std::array<KnownMessage, 7> kKnownMessages{{
    {2, "ファイルが見つかりません"},
    {3, "不正なファイル名です"},
    {4, "オープンしたファイルが多すぎます"},
    {5, "ファイルへのアクセスが拒否されました"},
    {100, "ファイルの末尾以降を読み込みました"},
    {101, "ディスクがいっぱいです"},
    {106, "入力値が数値ではありません"},
}};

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

std::string EightHexDigits(std::uint32_t value) {
  char digits[9];
  // Eight digits and the terminating zero always fit.
  static_cast<void>(std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(value)));
  return std::string(digits, 8);
}

}  // namespace

std::string MessageForInOutCode(std::uint32_t code) {
  for (const KnownMessage& known : kKnownMessages) {
    if (known.code == code) return std::string(known.text);
  }
  return "I/O エラー (" + std::to_string(code) + ")";
}

EInOutError::EInOutError(std::uint32_t code, std::uint32_t location)
    : code_(code), location_(location), message_(MessageForInOutCode(code)) {}

[[gnu::noinline]] void CheckInOut() {
  if (InOutResult() == 0) return;
  const std::uint32_t code = TakeInOutResult();
  throw EInOutError(code, platform::ImageOffsetOf(__builtin_return_address(0)));
}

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
  platform::WriteToStandardOutputDirectly(report);
  platform::WriteToStandardOutputDirectly("\r\n");
  platform::EndProcess(1);
}

}  // namespace kestrelmoor3
