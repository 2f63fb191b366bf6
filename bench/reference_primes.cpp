// The yardstick of the whole-process comparison (scripts/compare-performance.sh):
// the same trial divisions and the same result file as Kestrelmoor3, with
// nothing else around them. No banners, no checks beyond the last one, C
// library output.
//
// usage: reference_primes OutPutFileName LimitCount
// LimitCount is read with atoi and must stay below 2147483647.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  const int limit = std::atoi(argv[2]);
  for (int n = 2; n <= limit; ++n) {
    bool prime = true;
    for (int d = 2; d < n; ++d) {
      if (n % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) std::fprintf(out, "%d\r\n", n);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
