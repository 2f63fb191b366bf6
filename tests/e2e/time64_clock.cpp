// Lets libfaketime freeze the clock of a 32-bit program built with 64-bit
// time: this program's 32-bit Linux builds, and 32-bit Wine. Their clock
// calls go to the C library's 64-bit-time entry points (__clock_gettime64,
// __gettimeofday64, __time64), which Debian 12's libfaketime (0.9.10) does
// not replace. Each is answered here through the 32-bit call that libfaketime
// does replace. It may be preloaded before or after libfaketime: the plain
// calls below are looked up in the global scope, where libfaketime's stand
// before the C library's. Such a clock ends where a 32-bit time does, in
// January 2038.
//
// Built by the 32-bit Linux builds and, as a plain shared object, for the
// 32-bit Wine stage (C headers only, so that a C compiler driver can build it
// with -x c++).

// The 32-bit calls, whatever the rest of the build asks for.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include <stdint.h>
#include <sys/time.h>
#include <time.h>

namespace {

// The C library's 64-bit-time structures on 32-bit Linux: the nanoseconds
// padded to the seconds' 8 bytes.
struct Timespec64 {
  int64_t seconds;
  int32_t nanoseconds;
  int32_t padding;
};
struct Timeval64 {
  int64_t seconds;
  int64_t microseconds;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int __clock_gettime64(clockid_t clock,
                                                                        Timespec64* now) {
  timespec narrow{};
  const int result = clock_gettime(clock, &narrow);
  if (result == 0 && now != nullptr) *now = {narrow.tv_sec, narrow.tv_nsec, 0};
  return result;
}

extern "C" __attribute__((visibility("default"))) int __gettimeofday64(Timeval64* now, void* zone) {
  timeval narrow{};
  const int result = gettimeofday(&narrow, zone);
  if (result == 0 && now != nullptr) *now = {narrow.tv_sec, narrow.tv_usec};
  return result;
}

extern "C" __attribute__((visibility("default"))) int64_t __time64(int64_t* now) {
  const int64_t seconds = time(nullptr);
  if (now != nullptr) *now = seconds;
  return seconds;
}
