// A stand-in for the platform layer that records every hand-over and fails
// on request, for testing what the text channel asks of the system.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace kestrelmoor3::testing_platform {

struct Recording {
  // What the next opened handle reports itself to be.
  platform::FileKind kind = platform::FileKind::kOther;
  // A code for the next create to fail with, or 0.
  platform::ErrorCode create_error = 0;
  // Fail the write with this index (0-based) with write_error.
  int failing_write = -1;
  platform::ErrorCode write_error = 0;
  // The write with this index reports one byte more than it was given.
  int overstated_write = -1;
  platform::ErrorCode close_error = 0;

  std::vector<std::string> created_names;
  std::vector<std::string> writes;  // each write's bytes, in order
  std::vector<platform::FileHandle> closed;

  // What the clock reads; the locale answers no query.
  platform::LocalTime time;
};

// Resets and returns the recording that the stand-in functions use.
Recording& FreshRecording();

}  // namespace kestrelmoor3::testing_platform
