// What every fuzz target shares: turning a broken property into a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kestrelmoor3::fuzz {

// A broken property is a finding like a crash: libFuzzer keeps the input
// that caused it and the run fails.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace kestrelmoor3::fuzz
