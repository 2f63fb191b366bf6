// Buffered text output with CR LF line ends, the way every byte of this
// program leaves it.
//
// Operations do not report failures themselves: each leaves an I/O result
// that the caller checks after the statement; see in_out_result.h. Once an
// operation has set the I/O result, every further operation does nothing
// until it is taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "in_out_result.h"
#include "platform.h"

namespace kestrelmoor3 {

// Hands every byte of `bytes` to `handle`, write after write, and returns
// the code that stopped it, or 0. A write that takes nothing, or claims more
// bytes than it was given, is a failure (kGeneralFailure); no write is asked
// for bytes beyond the end.
ErrorCode WriteEveryByte(platform::FileHandle handle, std::string_view bytes);

class TextChannel {
 public:
  static constexpr std::size_t kBufferSize = 128;
  // Longest file name the channel holds (its name field has room for one
  // more byte, the terminating zero).
  static constexpr std::size_t kMaxNameLength = 259;

  enum class Kind { kStandardOutput, kNamedFile };

  explicit TextChannel(Kind kind) : kind_(kind) {}
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  // Creates the named file anew, cut to zero length. A name longer than
  // kMaxNameLength is refused (kNameTooLong) before anything is created. A
  // file whose type cannot be told is closed again (kFileTypeUnknown).
  void OpenForOutput(std::string_view name);

  // Standard output opens itself on its first write; it is never closed,
  // not even when its type cannot be told, so that the failure report can
  // still be written to it.
  void WriteText(std::string_view text);
  void WriteInteger(std::int32_t value);
  // Appends CR LF; on a character device the line goes out at once.
  void EndLine();

  // Hands over what is buffered (no call when nothing is) and, only if that
  // worked, closes the handle.
  void Close();

  // Standard output's hand-over when the process ends: returns the error that
  // refused it, or 0. The channel is closed afterwards either way.
  ErrorCode FinishAtExit();

  // Hands the buffered bytes over now (the failure report uses it so that
  // its text follows everything already written).
  void HandOver();

  bool IsOpen() const { return open_; }

 private:
  bool ReadyToWrite();
  void Append(std::string_view bytes);
  void AdoptHandle(platform::OpenOutcome outcome);

  Kind kind_;
  bool open_ = false;
  bool line_hand_over_ = false;
  platform::FileHandle handle_ = platform::kNoHandle;
  std::array<char, kBufferSize> buffer_{};
  std::size_t count_ = 0;
};

}  // namespace kestrelmoor3
