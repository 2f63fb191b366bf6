// Buffered text output with CR LF line ends, the way every byte of this
// program leaves it.
//
// Operations do not report failures themselves: each leaves an I/O result
// (a Windows error code, 0 for success) that the caller checks after the
// statement; see CheckInOut() in failure_report.h. Once an operation has set
// the I/O result, every further operation does nothing until it is taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform.h"

namespace kestrelmoor3 {

// The I/O result of the last failed operation, 0 when none failed.
std::uint32_t InOutResult();
// Returns the I/O result and clears it.
std::uint32_t TakeInOutResult();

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
  // kMaxNameLength is refused with code 3 before anything is created.
  void OpenForOutput(std::string_view name);

  // Standard output opens itself on its first write.
  void WriteText(std::string_view text);
  void WriteInteger(std::int32_t value);
  // Appends CR LF; on a character device the line goes out at once.
  void EndLine();

  // Hands over what is buffered (no call when nothing is) and, only if that
  // worked, closes the handle.
  void Close();

  // Standard output's hand-over when the process ends: returns the error that
  // refused it, or 0. The channel is closed afterwards either way.
  platform::ErrorCode FinishAtExit();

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
