/*
 * Defines the platform functions over one shared Recording instead of the system. A test calls
 * FreshRecording, sets the failures it wants, runs the code, and then reads back the names, writes
 * and closed handles.
 */
#include "recording_platform.h"

namespace kestrelmoor3::testing_platform {
namespace {
Recording recording;
constexpr platform::FileHandle kStandardOutput = 1;
// Differs from the standard output handle, so the closed list shows which of the two was closed.
constexpr platform::FileHandle kCreatedFile = 7;
}  // namespace

Recording& FreshRecording() {
  // Assigns in place, so references from earlier calls still point to the same object and see it
  // emptied.
  recording = Recording{};
  return recording;
}

}  // namespace kestrelmoor3::testing_platform

namespace kestrelmoor3::platform {
using testing_platform::kCreatedFile;
using testing_platform::kStandardOutput;
using testing_platform::recording;

OpenOutcome StandardOutputHandle() {
  return {kStandardOutput, kNoError};
}

OpenOutcome CreateOutputFile(const std::string& name) {
  recording.created_names.push_back(name);
  if (recording.create_error != 0) return {kNoHandle, recording.create_error};
  return {kCreatedFile, kNoError};
}

FileKind KindOfFile(FileHandle) {
  return recording.kind;
}

WriteOutcome WriteSome(FileHandle, std::string_view bytes) {
  // Taken before the append, so the first write has index 0. A write that is to fail is recorded
  // as well.
  const int index = static_cast<int>(recording.writes.size());
  recording.writes.emplace_back(bytes);
  if (index == recording.failing_write) return {0, recording.write_error};
  if (index == recording.overstated_write) return {bytes.size() + 1, kNoError};
  return {bytes.size(), kNoError};
}

ErrorCode CloseFile(FileHandle handle) {
  recording.closed.push_back(handle);
  return recording.close_error;
}

std::uint32_t ImageOffsetOf(const void*) {
  return 0;
}

LocalTime ReadLocalTime() {
  return recording.time;
}

std::optional<std::string> QueryLocaleItem(std::uint32_t) {
  return std::nullopt;
}

std::uint16_t LocalePrimaryLanguage() {
  return 0;
}

std::optional<std::string> FormatAlternativeCalendarDate(const LocalTime&, std::string_view) {
  return std::nullopt;
}

}  // namespace kestrelmoor3::platform
