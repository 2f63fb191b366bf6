// The trial loop a run uses, chosen for the processor it runs on.
//
// Where every processor of the architecture divides in hardware, the build
// holds one loop, the search's own, inlined into the run, and there is
// nothing to choose. Where only some do (cmake/architectures.tsv names a
// divide_arch for the architecture; the build then defines
// KESTRELMOOR3_DIVIDE_ARCH_LOOP), it holds the same loop twice: once for the
// architecture's baseline, where each trial calls the compiler's division
// routine, and once compiled for the processors that divide in hardware
// (trial_loop_divide_arch.cpp), which must never run on the others. The run
// takes one of them when it starts, by what the platform layer reports of
// the processor. Either way the trials, and so the results, are the same.
#pragma once

#include <cstdint>

#include "prime_search.h"

namespace kestrelmoor3 {

#ifdef KESTRELMOOR3_DIVIDE_ARCH_LOOP

namespace hardware_divide {
// HasNoTrialDivisor compiled for the processors that divide in hardware.
bool HasNoTrialDivisor(std::int32_t candidate);
}  // namespace hardware_divide

// One call per candidate; the trials inside the called loop.
using TrialLoop = bool (*)(std::int32_t candidate);

inline TrialLoop ChooseTrialLoop(bool divides_in_hardware) {
  if (divides_in_hardware) return &hardware_divide::HasNoTrialDivisor;
  return static_cast<TrialLoop>(&HasNoTrialDivisor);
}

#else

using TrialLoop = PlainTrialLoop;

constexpr TrialLoop ChooseTrialLoop(bool /*divides_in_hardware*/) {
  return {};
}

#endif

}  // namespace kestrelmoor3
