// The work a run measures: every prime from 2 to the limit, by plain trial
// division.
//
// The division count is the point of the program, so the search stays
// exactly this naive: every divisor from 2 to N - 1, no square-root bound, no
// skipping of even numbers, no use of the primes already found, one thread.
#pragma once

#include <cstdint>

namespace kestrelmoor3 {

// The remainder each trial takes: the language's own, which the compiler
// turns into the processor's divide instruction (or a call of its division
// routine where the target has none).
struct Remainder {
  constexpr std::int32_t operator()(std::int32_t dividend, std::int32_t divisor) const {
    return dividend % divisor;
  }
};

// The trial loop, the one every build runs: true when no divisor in
// 2 .. candidate - 1 divides `candidate`. It takes one remainder per divisor,
// through `remainder` (a Remainder in the program; a test counts the trials
// through one of its own), and stops at the first divisor that leaves none.
// The divisor never passes candidate, so no value overflows.
template <typename TakeRemainder>
constexpr bool HasNoTrialDivisor(std::int32_t candidate, TakeRemainder&& remainder) {
  for (std::int32_t divisor = 2; divisor < candidate; ++divisor) {
    if (remainder(candidate, divisor) == 0) return false;
  }
  return true;
}

inline bool HasNoTrialDivisor(std::int32_t candidate) {
  return HasNoTrialDivisor(candidate, Remainder{});
}

// The trial loop a search runs unless it is given another.
struct PlainTrialLoop {
  bool operator()(std::int32_t candidate) const { return HasNoTrialDivisor(candidate); }
};

// Calls on_prime(N) for every prime N from 2 to LimitCount inclusive, in
// ascending order, the moment it is found; `trial_loop(N)` tells whether N
// is prime. Nothing is called when LimitCount is below 2. The loop stops on
// the candidate equal to LimitCount rather than stepping past it, so
// LimitCount 2147483647 needs no wider type.
template <typename PrimeSink, typename TrialLoop = PlainTrialLoop>
void SearchPrimes(std::int32_t LimitCount, PrimeSink&& on_prime, TrialLoop&& trial_loop = {}) {
  if (LimitCount < 2) return;
  for (std::int32_t candidate = 2;; ++candidate) {
    if (trial_loop(candidate)) on_prime(candidate);
    if (candidate == LimitCount) break;
  }
}

}  // namespace kestrelmoor3
