// Preloaded before libfaketime into a 32-bit x86 build of the program.
//
// That build reads the clock through the C library's 64-bit-time entry point
// (__clock_gettime64), and Debian 12's libfaketime (0.9.10) replaces only the
// 32-bit one (clock_gettime). This library hands the 64-bit call to the
// clock_gettime that comes next in the search order, libfaketime's, so the
// program reads libfaketime's frozen clock as a native build does. Such a
// clock ends where a 32-bit time does, in January 2038.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>

namespace {

// The C library's two timespec layouts on 32-bit x86.
struct Timespec32 {
  std::int32_t seconds;
  std::int32_t nanoseconds;
};
struct Timespec64 {
  std::int64_t seconds;
  std::int32_t nanoseconds;
  std::int32_t padding;
};

using ClockGettime32 = int (*)(clockid_t, Timespec32*);

}  // namespace

extern "C" __attribute__((visibility("default"))) int __clock_gettime64(clockid_t clock,
                                                                        Timespec64* now) {
  static const auto next = reinterpret_cast<ClockGettime32>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (next == nullptr) return -1;
  Timespec32 narrow{};
  const int result = next(clock, &narrow);
  if (result == 0 && now != nullptr) *now = {narrow.seconds, narrow.nanoseconds, 0};
  return result;
}
