/*
 * Reads the system's monotonic clock in nanoseconds and derives milliseconds from it.
 */
#include "platform/clock.h"

#include <time.h>

namespace plat {

uint64_t Counter() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t CounterFrequency() { return 1000000000ull; }

// Wraps to 0 after 2^32 milliseconds, about 49.7 days.
uint32_t Milliseconds() { return uint32_t(Counter() / 1000000ull); }

int64_t UnixTime() { return int64_t(::time(nullptr)); }

}  // namespace plat
