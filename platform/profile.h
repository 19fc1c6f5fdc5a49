// The two builds of one tree: real mode and protected mode under a DPMI host.
// Everything in which they differ is one field of this record, chosen at entry.
#pragma once

#include <cstdint>

namespace platform {

struct Profile {
  uint32_t heapBytes;          ///< capacity of the fixed heap
  uint32_t heapGranule;        ///< every memory request is rounded up to a multiple of this
  bool wideHexIsBad;           ///< a hexadecimal field needing more than 32 bits is bad (else: its low 32 bits)
  bool interruptAfterCall;     ///< Ctrl-C takes effect when the interrupted system call returns (else: at once)
  uint16_t locationSegment;    ///< first number of a run-time error's location
};

constexpr Profile kRealModeProfile = {
    .heapBytes = 589824,
    .heapGranule = 8,
    .wideHexIsBad = false,
    .interruptAfterCall = false,
    .locationSegment = 0x0000,
};

constexpr Profile kProtectedModeProfile = {
    .heapBytes = 16777216,
    .heapGranule = 4,
    .wideHexIsBad = true,
    .interruptAfterCall = true,
    .locationSegment = 0x0001,
};

// The heap rounds a request with a mask.
static_assert((kRealModeProfile.heapGranule & (kRealModeProfile.heapGranule - 1)) == 0);
static_assert((kProtectedModeProfile.heapGranule & (kProtectedModeProfile.heapGranule - 1)) == 0);

/// Chosen once by the entry point (tests may switch it between cases).
void selectProfile(const Profile& profile);
const Profile& activeProfile();

}  // namespace platform
