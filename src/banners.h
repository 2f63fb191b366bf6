// The two lines that bracket the search on standard output, each with the
// limit and the local date and time.
#pragma once

#include <cstdint>

namespace kestrelmoor3 {

class TextChannel;

// Each writes one line; the caller checks the I/O result afterwards.
void WriteStartBanner(TextChannel& standard_output, std::int32_t LimitCount);
void WriteEndBanner(TextChannel& standard_output, std::int32_t LimitCount);

}  // namespace kestrelmoor3
