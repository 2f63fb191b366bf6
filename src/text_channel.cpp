#include "text_channel.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kestrelmoor3 {
namespace {

// The program runs on one thread, so one result serves every channel.
std::uint32_t in_out_result = 0;

// What a write to a channel that is not open reports.
constexpr platform::ErrorCode kFileNotOpen = 103;

void SetInOutResult(platform::ErrorCode code) {
  in_out_result = code;
}

}  // namespace

std::uint32_t InOutResult() {
  return in_out_result;
}

std::uint32_t TakeInOutResult() {
  const std::uint32_t code = in_out_result;
  in_out_result = 0;
  return code;
}

void TextChannel::AdoptHandle(platform::OpenOutcome outcome) {
  if (outcome.error != platform::kNoError) {
    SetInOutResult(outcome.error);
    return;
  }
  switch (platform::KindOfFile(outcome.handle)) {
    case platform::FileKind::kCharacterDevice:
      line_hand_over_ = true;
      break;
    case platform::FileKind::kOther:
      line_hand_over_ = false;
      break;
    case platform::FileKind::kUnknown:
      platform::CloseFile(outcome.handle);
      SetInOutResult(platform::kFileTypeUnknown);
      return;
  }
  handle_ = outcome.handle;
  count_ = 0;
  open_ = true;
}

void TextChannel::OpenForOutput(std::string_view name) {
  if (in_out_result != 0) return;
  if (name.size() > kMaxNameLength) {
    SetInOutResult(platform::kPathNotFound);
    return;
  }
  AdoptHandle(platform::CreateOutputFile(std::string(name)));
}

bool TextChannel::ReadyToWrite() {
  if (in_out_result != 0) return false;
  if (!open_) {
    if (kind_ != Kind::kStandardOutput) {
      SetInOutResult(kFileNotOpen);
      return false;
    }
    AdoptHandle(platform::StandardOutputHandle());
  }
  return open_;
}

void TextChannel::HandOver() {
  if (!open_ || count_ == 0) return;
  const platform::ErrorCode error =
      platform::WriteAll(handle_, std::string_view(buffer_.data(), count_));
  count_ = 0;
  if (error != platform::kNoError) SetInOutResult(error);
}

// A full buffer goes out as one block of kBufferSize bytes, whatever line
// boundaries it cuts through.
void TextChannel::Append(std::string_view bytes) {
  while (!bytes.empty() && in_out_result == 0) {
    const std::size_t room = kBufferSize - count_;
    const std::size_t part = std::min(room, bytes.size());
    std::memcpy(buffer_.data() + count_, bytes.data(), part);
    count_ += part;
    bytes.remove_prefix(part);
    if (count_ == kBufferSize) HandOver();
  }
}

void TextChannel::WriteText(std::string_view text) {
  if (ReadyToWrite()) Append(text);
}

void TextChannel::WriteInteger(std::int32_t value) {
  if (!ReadyToWrite()) return;
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  Append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void TextChannel::EndLine() {
  if (!ReadyToWrite()) return;
  Append("\r\n");
  if (line_hand_over_) HandOver();
}

void TextChannel::Close() {
  if (in_out_result != 0) return;
  if (!open_) {
    SetInOutResult(kFileNotOpen);
    return;
  }
  HandOver();
  if (in_out_result != 0) return;
  open_ = false;
  const platform::ErrorCode error = platform::CloseFile(handle_);
  handle_ = platform::kNoHandle;
  if (error != platform::kNoError) SetInOutResult(error);
}

platform::ErrorCode TextChannel::FinishAtExit() {
  if (!open_ || count_ == 0) {
    open_ = false;
    return platform::kNoError;
  }
  const platform::ErrorCode error =
      platform::WriteAll(handle_, std::string_view(buffer_.data(), count_));
  count_ = 0;
  open_ = false;
  return error;
}

}  // namespace kestrelmoor3
