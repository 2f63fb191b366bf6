// The work a run measures: every prime from 2 to the limit, by plain trial
// division.
//
// The division count is the point of the program, so the search stays
// exactly this naive: every divisor from 2 to N - 1, no square-root bound, no
// skipping of even numbers, no use of the primes already found, one thread.
#pragma once

#include <cstdint>

namespace kestrelmoor3 {

// True when no divisor in 2 .. candidate - 1 divides `candidate`.
// Each trial is one 32-bit signed remainder; the divisor never passes
// candidate, so no value overflows.
inline bool HasNoTrialDivisor(std::int32_t candidate) {
  for (std::int32_t divisor = 2; divisor < candidate; ++divisor) {
    if (candidate % divisor == 0) return false;
  }
  return true;
}

// Calls on_prime(N) for every prime N from 2 to LimitCount inclusive, in
// ascending order, the moment it is found. Nothing is called when LimitCount
// is below 2. The loop stops on the candidate equal to LimitCount rather than
// stepping past it, so LimitCount 2147483647 needs no wider type.
template <typename PrimeSink>
void SearchPrimes(std::int32_t LimitCount, PrimeSink&& on_prime) {
  if (LimitCount < 2) return;
  for (std::int32_t candidate = 2;; ++candidate) {
    if (HasNoTrialDivisor(candidate)) on_prime(candidate);
    if (candidate == LimitCount) break;
  }
}

}  // namespace kestrelmoor3
