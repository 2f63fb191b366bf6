/*
 * Tests only the chosen state's divide bit: the word 1 << 17 gives true for kArm, false for
 * kThumb.
 */
#include "posix_processor.h"

namespace kestrelmoor3 {

bool ArmDividesInHardware(std::uint64_t hardware_caps, ArmInstructionSet code) {
  const std::uint64_t bit =
      code == ArmInstructionSet::kThumb ? kArmDivideInThumbState : kArmDivideInArmState;
  return (hardware_caps & bit) != 0;
}

}  // namespace kestrelmoor3
