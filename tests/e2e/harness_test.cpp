// What the harness itself must not leave behind on the machine that runs
// the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace kestrelmoor3::e2e {
namespace {

namespace fs = std::filesystem;

// A killed program cannot remove the clock that libfaketime shares with its
// children; left in /dev/shm, it makes the faketime wrapper refuse to start
// under the same process number for as long as the machine runs.
TEST(HarnessTest, AProgramKilledUnderAFrozenClockLeavesNoClockBehind) {
  const TempDir directory;
  RunningProgram program({.arguments = {"primes.txt", "2147483647"},
                          .directory = directory.path(),
                          .output = Output::kTerminal,
                          .prefix = FrozenClock("2024-03-05 09:07:03")});
  program.ReadUntil("\r\n");
  const std::string number = std::to_string(program.process_id());
  const fs::path clock = "/dev/shm/faketime_shm_" + number;
  const fs::path semaphore = "/dev/shm/sem.faketime_sem_" + number;
  if (!fs::exists(clock)) GTEST_SKIP() << "libfaketime shares no clock through " << clock;
  ASSERT_TRUE(program.StillRunning());
  program.Kill();
  program.Finish();
  EXPECT_FALSE(fs::exists(clock));
  EXPECT_FALSE(fs::exists(semaphore));
}

}  // namespace
}  // namespace kestrelmoor3::e2e
