// The two lines that bracket the search on standard output, each with the
// limit and the local date and time.
#pragma once

#include <cstdint>

namespace kestrelmoor3 {

class TextChannel;
struct RegionalSettings;

// Each reads the local time and writes one line; the caller checks the I/O
// result afterwards.
void WriteStartBanner(TextChannel& standard_output, std::int32_t LimitCount,
                      const RegionalSettings& settings);
void WriteEndBanner(TextChannel& standard_output, std::int32_t LimitCount,
                    const RegionalSettings& settings);

}  // namespace kestrelmoor3
