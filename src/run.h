// The run from the command line to the exit status.
#pragma once

#include <string>
#include <vector>

namespace kestrelmoor3 {

struct RegionalSettings;

// The whole run; returns the exit status. With no argument it writes the
// usage line; otherwise it searches with the settings the arguments give
// (see limit_parser.h), the primes going to the result file between the two
// banners. A failed input or output statement ends the process from inside,
// with the failure report and status 1. `regional_settings` give the banners'
// dates and times.
int Run(const std::vector<std::string>& arguments, const RegionalSettings& regional_settings);

}  // namespace kestrelmoor3
