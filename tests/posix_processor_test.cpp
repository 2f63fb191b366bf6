/*
 * Checks ArmDividesInHardware with made-up capability words, so the result does not depend on the
 * processor that runs the test.
 */
#include "posix_processor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrelmoor3 {
namespace {

// Each instruction set's own bit decides, whatever the other says; other
// bits of the word change nothing.
TEST(ArmDividesInHardwareTest, AsksTheBitOfTheCodesInstructionSet) {
  // The low 32 bits except the two under test. Each row runs once with these clear and once with
  // them set, so a check that looked at a neighbouring bit would fail in one of the two passes.
  constexpr std::uint64_t kOtherBits =
      0xFFFFFFFFu & ~(kArmDivideInArmState | kArmDivideInThumbState);
  const struct {
    std::uint64_t caps;
    bool in_arm_state;
    bool in_thumb_state;
  } cases[] = {
      {0, false, false},
      {kArmDivideInArmState, true, false},
      {kArmDivideInThumbState, false, true},
      {kArmDivideInArmState | kArmDivideInThumbState, true, true},
  };
  for (const auto& c : cases) {
    for (const std::uint64_t others : {std::uint64_t{0}, kOtherBits}) {
      SCOPED_TRACE(testing::Message() << "capabilities 0x" << std::hex << (c.caps | others));
      EXPECT_EQ(ArmDividesInHardware(c.caps | others, ArmInstructionSet::kArm), c.in_arm_state);
      EXPECT_EQ(ArmDividesInHardware(c.caps | others, ArmInstructionSet::kThumb), c.in_thumb_state);
    }
  }
}

}  // namespace
}  // namespace kestrelmoor3
