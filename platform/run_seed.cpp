// The run's seed: the system's, unless a test has fixed it.
#include "platform/run_seed.h"

namespace platform {
namespace {

struct FixedSeed {
  bool fixed;
  uint32_t seed;
};
FixedSeed fixedSeed = {false, 0};

}  // namespace

uint32_t runSeed() { return fixedSeed.fixed ? fixedSeed.seed : systemSeed(); }

void fixRunSeed(uint32_t seed) { fixedSeed = {true, seed}; }

}  // namespace platform
