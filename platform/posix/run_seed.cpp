// The run's seed on POSIX: the kernel's random bytes, or where it gives none
// the clock and the process number.
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "platform/run_seed.h"

namespace platform {

uint32_t systemSeed() {
  uint32_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == sizeof seed) return seed;
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) * 2654435761u ^
         static_cast<uint32_t>(getpid()) << 16;
}

}  // namespace platform
