// Part of the POSIX platform layer: what the kernel's word of hardware
// capabilities (getauxval(AT_HWCAP)) says of the processor's divide
// instructions.
//
// Kept apart from platform_posix.cpp so that the choice can be tested on
// every combination of the bits, on any machine.
#pragma once

#include <cstdint>

namespace kestrelmoor3 {

// 32-bit ARM has two divide instructions, each with its own capability bit:
// one for code in ARM state, one for code in Thumb state. A processor may
// have either without the other.
inline constexpr std::uint64_t kArmDivideInArmState = std::uint64_t{1} << 17;    // HWCAP_ARM_IDIVA
inline constexpr std::uint64_t kArmDivideInThumbState = std::uint64_t{1} << 18;  // HWCAP_ARM_IDIVT

// The instruction set the code that divides is compiled to.
enum class ArmInstructionSet { kArm, kThumb };

// True when a 32-bit ARM processor whose capability word is `hardware_caps`
// runs the divide instruction of `code`'s instruction set.
bool ArmDividesInHardware(std::uint64_t hardware_caps, ArmInstructionSet code);

}  // namespace kestrelmoor3
