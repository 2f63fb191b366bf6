/*
 * Gathers text in a fixed buffer and passes it to the platform in blocks, or line by line on a
 * character device. Writes pass through ReadyToWrite, which opens standard output on demand, and
 * then Append, which calls HandOver whenever the buffer fills. A named file has to be opened first
 * and closed last, because its final partial block goes out only in Close.
 */
#include "text_channel.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kestrelmoor3 {

ErrorCode WriteEveryByte(platform::FileHandle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const platform::WriteOutcome outcome = platform::WriteSome(handle, bytes);
    if (outcome.error != kNoError) return outcome.error;
    // Nothing taken would loop for ever; more than given cannot be true.
    if (outcome.written == 0 || outcome.written > bytes.size()) return kGeneralFailure;
    bytes.remove_prefix(outcome.written);
  }
  return kNoError;
}

void TextChannel::AdoptHandle(platform::OpenOutcome outcome) {
  if (outcome.error != kNoError) {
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
      // Standard output's handle is not the program's to close.
      if (kind_ == Kind::kNamedFile) platform::CloseFile(outcome.handle);
      SetInOutResult(kFileTypeUnknown);
      return;
  }
  handle_ = outcome.handle;
  count_ = 0;
  open_ = true;
}

void TextChannel::OpenForOutput(std::string_view name) {
  if (InOutResult() != kNoError) return;
  if (name.size() > kMaxNameLength) {
    SetInOutResult(kNameTooLong);
    return;
  }
  AdoptHandle(platform::CreateOutputFile(std::string(name)));
}

bool TextChannel::ReadyToWrite() {
  if (InOutResult() != kNoError) return false;
  if (!open_) {
    if (kind_ != Kind::kStandardOutput) {
      SetInOutResult(kFileNotOpen);
      return false;
    }
    AdoptHandle(platform::StandardOutputHandle());
  }
  // Still false when the adoption failed, so the caller writes nothing; once the result is taken,
  // the next write tries again.
  return open_;
}

void TextChannel::HandOver() {
  if (!open_ || count_ == 0) return;
  const ErrorCode error = WriteEveryByte(handle_, std::string_view(buffer_.data(), count_));
  // Emptied even after a failure, so the same bytes are not sent twice and Append finds room
  // again.
  count_ = 0;
  if (error != kNoError) SetInOutResult(error);
}

// A full buffer goes out as one block of kBufferSize bytes, whatever line
// boundaries it cuts through.
void TextChannel::Append(std::string_view bytes) {
  while (!bytes.empty() && InOutResult() == kNoError) {
    // At least 1, since a full buffer is emptied at once: with 120 bytes held and 20 given, 8 go
    // out with the block and 12 start the next.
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
  // The longest value, -2147483648, needs 11 characters.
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
  if (InOutResult() != kNoError) return;
  if (!open_) {
    SetInOutResult(kFileNotOpen);
    return;
  }
  HandOver();
  if (InOutResult() != kNoError) return;
  // Cleared before the close is tried, so a failed close is not repeated on the same handle.
  open_ = false;
  const ErrorCode error = platform::CloseFile(handle_);
  handle_ = platform::kNoHandle;
  if (error != kNoError) SetInOutResult(error);
}

// Unlike Close, this neither checks nor sets the I/O result, and it leaves the handle itself open.
ErrorCode TextChannel::FinishAtExit() {
  if (!open_ || count_ == 0) {
    open_ = false;
    return kNoError;
  }
  const ErrorCode error = WriteEveryByte(handle_, std::string_view(buffer_.data(), count_));
  count_ = 0;
  open_ = false;
  return error;
}

}  // namespace kestrelmoor3
