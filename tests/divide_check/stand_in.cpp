// A stand-in for the program's search, in its shape, which stand_in_test.py
// compiles with each build's compiler for the divide check to read:
// namespace kestrelmoor3, a template SearchPrimes, a trial loop
// `candidate % divisor`, the primes written out one by one.
//
// STAND_IN_TRIAL is the type of the trial (a 64-bit one makes 32-bit
// targets call a library routine). STAND_IN_DIVIDE_ARCH, where defined, is
// the -march of a second copy of the trial loop that the program picks at
// start when the processor divides in hardware. STAND_IN_NAMESPACE renames
// the namespace, for a program with no search function. STAND_IN_OUT_OF_LINE
// keeps the search's functions out of Run.
#include <cstdio>
#include <cstdlib>

#ifndef STAND_IN_TRIAL
#define STAND_IN_TRIAL int
#endif
#ifdef STAND_IN_OUT_OF_LINE
#define STAND_IN_INLINE __attribute__((noinline))
#else
#define STAND_IN_INLINE
#endif
#ifndef STAND_IN_NAMESPACE
#define STAND_IN_NAMESPACE kestrelmoor3
#endif

namespace STAND_IN_NAMESPACE {

using Trial = STAND_IN_TRIAL;

template <typename Divide>
STAND_IN_INLINE bool HasNoTrialDivisor(Trial candidate, Divide divide) {
  for (Trial divisor = 2; divisor < candidate; ++divisor) {
    if (divide(candidate, divisor) == 0) return false;
  }
  return true;
}

struct Remainder {
  Trial operator()(Trial candidate, Trial divisor) const { return candidate % divisor; }
};

template <typename PrimeSink>
STAND_IN_INLINE void SearchPrimes(Trial limit, PrimeSink&& on_prime) {
  for (Trial candidate = 2; candidate <= limit; ++candidate) {
    if (HasNoTrialDivisor(candidate, Remainder{})) on_prime(candidate);
  }
}

// Out of line, as the program's writer is (TextChannel, a file of its own).
// Inlined, g++ 12 for POWER peels the first trial (by 3) into the loop over
// the candidates, which calls fprintf, and the check rightly rejects that.
__attribute__((noinline)) void Write(std::FILE* out, Trial prime) {
  std::fprintf(out, "%lld\n", static_cast<long long>(prime));
}

#ifdef STAND_IN_DIVIDE_ARCH
#define STAND_IN_STRING(x) #x
#define STAND_IN_TARGET(arch) __attribute__((target("arch=" STAND_IN_STRING(arch))))
// The same loop for processors with a divide instruction.
STAND_IN_TARGET(STAND_IN_DIVIDE_ARCH)
__attribute__((noinline)) void SearchPrimesDividing(Trial limit, std::FILE* out) {
  for (Trial candidate = 2; candidate <= limit; ++candidate) {
    if (HasNoTrialDivisor(candidate, Remainder{})) Write(out, candidate);
  }
}
#endif

int Run(int argc, char** argv) {
  Trial limit = argc > 1 ? static_cast<Trial>(std::atoll(argv[1])) : 100;
  std::FILE* out = std::fopen("primes.txt", "w");
  if (out == nullptr) return 1;
#ifdef STAND_IN_DIVIDE_ARCH
  if (argc > 2) {
    SearchPrimesDividing(limit, out);
    return std::fclose(out) == 0 ? 0 : 1;
  }
#endif
  SearchPrimes(limit, [out](Trial prime) { Write(out, prime); });
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace STAND_IN_NAMESPACE

int main(int argc, char** argv) {
  return STAND_IN_NAMESPACE::Run(argc, argv);
}
