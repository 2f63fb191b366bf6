// How many trial divisions the search makes up to a limit, found without
// dividing: N - 2 for a prime N, one less than the smallest prime factor for
// a composite one (a sieve gives those factors). The tests hold the search to
// this count; the benchmarks turn it into a rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrelmoor3 {

inline std::int64_t TrialsUpTo(std::int32_t limit) {
  std::vector<std::int32_t> smallest_factor(static_cast<std::size_t>(limit) + 1, 0);
  std::int64_t trials = 0;
  for (std::int32_t n = 2; n <= limit; ++n) {
    const std::int32_t factor = smallest_factor[static_cast<std::size_t>(n)];
    if (factor != 0) {
      trials += factor - 1;
      continue;
    }
    trials += n - 2;
    for (std::int64_t m = std::int64_t{n} * n; m <= limit; m += n) {
      auto& slot = smallest_factor[static_cast<std::size_t>(m)];
      if (slot == 0) slot = n;
    }
  }
  return trials;
}

}  // namespace kestrelmoor3
