#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform.h"
#include "prime_search.h"
#include "trial_loop.h"
#include "trials_up_to.h"

namespace kestrelmoor3 {
namespace {

std::vector<std::int32_t> PrimesUpTo(std::int32_t limit) {
  std::vector<std::int32_t> primes;
  SearchPrimes(limit, [&primes](std::int32_t prime) { primes.push_back(prime); });
  return primes;
}

// An independent reference: a sieve.
std::vector<std::int32_t> SievePrimesUpTo(std::int32_t limit) {
  std::vector<bool> composite(static_cast<std::size_t>(limit) + 1);
  std::vector<std::int32_t> primes;
  for (std::int32_t n = 2; n <= limit; ++n) {
    if (composite[static_cast<std::size_t>(n)]) continue;
    primes.push_back(n);
    for (std::int64_t m = std::int64_t{n} * n; m <= limit; m += n) {
      composite[static_cast<std::size_t>(m)] = true;
    }
  }
  return primes;
}

TEST(PrimeSearchTest, BoundIsInclusiveAndSmallLimitsGiveNothing) {
  EXPECT_EQ(PrimesUpTo(2), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(PrimesUpTo(13), (std::vector<std::int32_t>{2, 3, 5, 7, 11, 13}));
  EXPECT_EQ(PrimesUpTo(12), (std::vector<std::int32_t>{2, 3, 5, 7, 11}));
  for (const std::int32_t limit : {1, 0, -5, -2147483647 - 1}) {
    EXPECT_TRUE(PrimesUpTo(limit).empty()) << limit;
  }
}

TEST(PrimeSearchTest, AgreesWithASieve) {
  EXPECT_EQ(PrimesUpTo(100).size(), 25u);
  EXPECT_EQ(PrimesUpTo(5000), SievePrimesUpTo(5000));
}

// Candidates at the top of the range: the divisor loop stops below the
// candidate without stepping past the 32-bit range.
TEST(PrimeSearchTest, LargestCandidatesNeedNoWiderType) {
  EXPECT_FALSE(HasNoTrialDivisor(2147483646));
  EXPECT_FALSE(HasNoTrialDivisor(2147483645));
}

// The division count is the work a run measures: the trial loop divides a
// candidate N by every divisor from 2 up to the first that leaves no
// remainder, and by all N - 2 of them for a prime. The remainders are counted
// through the same loop the program runs.
struct CountingRemainder {
  std::vector<std::int32_t>* divisors;
  std::int32_t operator()(std::int32_t dividend, std::int32_t divisor) const {
    divisors->push_back(divisor);
    return Remainder{}(dividend, divisor);
  }
};

TEST(TrialDivisionTest, DividesByEveryDivisorUpToTheFirstThatDivides) {
  struct Case {
    std::int32_t candidate;
    std::int32_t last_divisor;  // 1: none tried
    bool prime;
  };
  // Primes, even and odd composites, squares of primes (where a square-root
  // bound would stop) and a product of two primes.
  for (const Case c : {Case{2, 1, true}, Case{3, 2, true}, Case{4, 2, false}, Case{9, 3, false},
                       Case{25, 5, false}, Case{35, 5, false}, Case{49, 7, false},
                       Case{97, 96, true}, Case{121, 11, false}, Case{7919, 7918, true}}) {
    std::vector<std::int32_t> divisors;
    EXPECT_EQ(HasNoTrialDivisor(c.candidate, CountingRemainder{&divisors}), c.prime) << c.candidate;
    std::vector<std::int32_t> expected(static_cast<std::size_t>(c.last_divisor - 1));
    std::iota(expected.begin(), expected.end(), 2);
    EXPECT_EQ(divisors, expected) << c.candidate;
  }
}

TEST(TrialDivisionTest, SearchMakesEveryTrialOfEveryCandidate) {
  std::vector<std::int32_t> divisors;
  std::vector<std::int32_t> primes;
  SearchPrimes(
      3000, [&primes](std::int32_t prime) { primes.push_back(prime); },
      [&divisors](std::int32_t candidate) {
        return HasNoTrialDivisor(candidate, CountingRemainder{&divisors});
      });
  EXPECT_EQ(primes, SievePrimesUpTo(3000));
  EXPECT_EQ(static_cast<std::int64_t>(divisors.size()), TrialsUpTo(3000));
}

// Where the build holds a second trial loop for processors that divide in
// hardware, a processor without the divide instruction must never be given
// it, and both loops must give the same answers.
#ifdef KESTRELMOOR3_DIVIDE_ARCH_LOOP
TEST(TrialLoopTest, EachProcessorGetsALoopItCanRun) {
  const TrialLoop baseline = ChooseTrialLoop(false);
  const TrialLoop hardware = ChooseTrialLoop(true);
  EXPECT_EQ(baseline, static_cast<TrialLoop>(&HasNoTrialDivisor));
  EXPECT_EQ(hardware, &hardware_divide::HasNoTrialDivisor);
  if (!platform::DividesInHardware()) {
    GTEST_SKIP() << "this processor cannot run the loop that divides in hardware";
  }
  for (std::int32_t candidate = -1; candidate <= 3000; ++candidate) {
    ASSERT_EQ(hardware(candidate), HasNoTrialDivisor(candidate)) << candidate;
  }
}
#endif

}  // namespace
}  // namespace kestrelmoor3
