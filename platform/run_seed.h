// A number of its own for each run, which the name index keys its hash with,
// so that no list can be made whose lines all fall on one place.
#pragma once

#include <cstdint>

namespace platform {

/// The run's seed: from the system's randomness where it has some, else from
/// its clocks; once fixRunSeed has been called, the one it set.
uint32_t runSeed();

/// From here on runSeed() gives `seed`: the tests and the fuzzer repeat a run.
void fixRunSeed(uint32_t seed);

/// Each system's own source (platform/<system>/run_seed.cpp), behind runSeed.
uint32_t systemSeed();

}  // namespace platform
