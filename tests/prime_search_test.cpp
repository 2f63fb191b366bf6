#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "prime_search.h"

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

}  // namespace
}  // namespace kestrelmoor3
