// The search against the plainest loop of the same divisions. Both discard
// the primes they find, so what is left is the trial division itself; the
// reference is the floor this machine's 32-bit divide sets.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform.h"
#include "prime_search.h"
#include "trial_loop.h"
#include "trials_up_to.h"

namespace {

void ReportRates(benchmark::State& state, std::int32_t limit) {
  state.counters["trials"] =
      benchmark::Counter(static_cast<double>(kestrelmoor3::TrialsUpTo(limit)),
                         benchmark::Counter::kIsIterationInvariantRate);
}

// The search as a run makes it, with the trial loop a run takes on this
// processor.
void BM_SearchPrimes(benchmark::State& state) {
  const auto limit = static_cast<std::int32_t>(state.range(0));
  const kestrelmoor3::TrialLoop trial_loop =
      kestrelmoor3::ChooseTrialLoop(kestrelmoor3::platform::DividesInHardware());
  for (auto _ : state) {
    kestrelmoor3::SearchPrimes(
        limit, [](std::int32_t prime) { benchmark::DoNotOptimize(prime); }, trial_loop);
  }
  ReportRates(state, limit);
}

// Kept apart from the search's own code so that the compiler treats the two
// loops independently.
[[gnu::noinline]] void ReferenceLoop(std::int32_t limit) {
  for (std::int32_t n = 2; n <= limit; ++n) {
    bool prime = true;
    for (std::int32_t d = 2; d < n; ++d) {
      if (n % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) benchmark::DoNotOptimize(n);
  }
}

void BM_ReferenceLoop(benchmark::State& state) {
  const auto limit = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) ReferenceLoop(limit);
  ReportRates(state, limit);
}

void Limits(benchmark::internal::Benchmark* benchmark) {
  for (const int limit : {1000, 5000, 20000, 50000, 100000}) benchmark->Arg(limit);
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SearchPrimes)->Apply(Limits);
BENCHMARK(BM_ReferenceLoop)->Apply(Limits);

}  // namespace
