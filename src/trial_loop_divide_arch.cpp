// The trial loop once more, compiled for the processors of the architecture
// that divide in hardware (the build gives this file alone the -march of
// cmake/architectures.tsv's divide_arch column), so that each trial is the
// processor's own divide instruction. Only ChooseTrialLoop hands it out, and
// only to a processor that has that instruction.
//
// Nothing compiled here may be shared with the rest of the program: the
// linker keeps one copy of an inline function, and a copy from here would
// stop a processor without the instruction. So the loop is instantiated with
// a remainder type of this file's own, which gives the instance internal
// linkage, and nothing else of the headers is used.
#include "trial_loop.h"

namespace kestrelmoor3::hardware_divide {
namespace {

struct HardwareRemainder {
  std::int32_t operator()(std::int32_t dividend, std::int32_t divisor) const {
    return dividend % divisor;
  }
};

}  // namespace

bool HasNoTrialDivisor(std::int32_t candidate) {
  return kestrelmoor3::HasNoTrialDivisor(candidate, HardwareRemainder{});
}

}  // namespace kestrelmoor3::hardware_divide
