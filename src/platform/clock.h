// Raw clock sources. Only the time module and the display framework's timer call these;
// everything else takes its time from them so that a journal can replay it.
#pragma once
#include <cstdint>

namespace plat {
uint64_t Counter();           // monotonic, nanoseconds
uint64_t CounterFrequency();  // 1e9
uint32_t Milliseconds();      // monotonic milliseconds (fallback source)
int64_t UnixTime();           // calendar seconds since 1970
}  // namespace plat
