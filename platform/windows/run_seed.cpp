// The run's seed on Windows: the system's random bytes (RtlGenRandom), or
// where it gives none the performance counter and the process number.
#include <windows.h>
// after windows.h
#include <ntsecapi.h>

#include "platform/run_seed.h"

namespace platform {

uint32_t systemSeed() {
  uint32_t seed = 0;
  if (RtlGenRandom(&seed, sizeof seed)) return seed;
  LARGE_INTEGER now = {};
  QueryPerformanceCounter(&now);
  return static_cast<uint32_t>(now.QuadPart) ^ static_cast<uint32_t>(now.QuadPart >> 32) ^ GetCurrentProcessId() << 16;
}

}  // namespace platform
