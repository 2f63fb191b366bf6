/* Lets libfaketime freeze the clock of a 32-bit program built with 64-bit
 * time, such as 32-bit Wine: its calls go to the 64-bit-time variants
 * (__clock_gettime64, __gettimeofday64, __time64), which libfaketime does not
 * replace. Each is answered here through the call libfaketime does replace;
 * preloaded after libfaketime, so that those calls reach it. */
#include <stdint.h>
#include <sys/time.h>
#include <time.h>

/* The C library's 64-bit-time structures on 32-bit x86. */
struct timespec64 {
  int64_t tv_sec;
  int32_t tv_nsec;
  int32_t padding;
};

struct timeval64 {
  int64_t tv_sec;
  int64_t tv_usec;
};

int __clock_gettime64(clockid_t clock, struct timespec64* now) {
  struct timespec legacy;
  const int result = clock_gettime(clock, &legacy);
  if (result == 0) {
    now->tv_sec = legacy.tv_sec;
    now->tv_nsec = legacy.tv_nsec;
    now->padding = 0;
  }
  return result;
}

int __gettimeofday64(struct timeval64* now, void* zone) {
  struct timeval legacy;
  const int result = gettimeofday(&legacy, zone);
  if (result == 0 && now != NULL) {
    now->tv_sec = legacy.tv_sec;
    now->tv_usec = legacy.tv_usec;
  }
  return result;
}

int64_t __time64(int64_t* now) {
  const int64_t seconds = time(NULL);
  if (now != NULL) *now = seconds;
  return seconds;
}
