#include "in_out_result.h"

#include <array>
#include <string_view>

namespace kestrelmoor3 {
namespace {

ErrorCode in_out_result = kNoError;

struct KnownMessage {
  ErrorCode code;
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

}  // namespace

ErrorCode InOutResult() {
  return in_out_result;
}

ErrorCode TakeInOutResult() {
  const ErrorCode code = in_out_result;
  in_out_result = kNoError;
  return code;
}

void SetInOutResult(ErrorCode code) {
  in_out_result = code;
}

std::string MessageForInOutCode(ErrorCode code) {
  for (const KnownMessage& known : kKnownMessages) {
    if (known.code == code) return std::string(known.text);
  }
  return "I/O エラー (" + std::to_string(code) + ")";
}

EInOutError::EInOutError(ErrorCode code, std::uint32_t location)
    : code_(code), location_(location), message_(MessageForInOutCode(code)) {}

// Out of line, so that the return address lies in the check's own function.
[[gnu::noinline]] void RaiseInOutError(int /*check_line*/) {
  const ErrorCode code = TakeInOutResult();
  throw EInOutError(code, platform::ImageOffsetOf(__builtin_return_address(0)));
}

}  // namespace kestrelmoor3
