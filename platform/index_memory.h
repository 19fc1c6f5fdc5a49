// Memory beside the heap for what is built once the list is loaded (the name
// index), so that the heap alone decides where loading stops.
#pragma once

#include <cstdint>

namespace platform {

/// `bytes`, 4-byte aligned, from memory the system has beyond the heap; where it
/// has none (DOS without XMS), from what the heap has left; nullptr when neither
/// has them. Handed out in order, never freed during the run, given back when
/// the process ends, whichever way it ends.
uint8_t* acquireIndexMemory(uint32_t bytes);

/// Empties it: at the start of the run, and in the tests between cases.
void setUpIndexMemory();

/// From here on at most `bytes` beyond the heap (the tests; 0: as DOS without
/// XMS, where everything comes from the heap's rest).
void limitIndexMemory(uint32_t bytes);

/// What has been handed out, and from where, for the tests and the benchmark.
struct IndexMemoryUse {
  uint32_t bytes;      ///< handed out, rounding included
  uint32_t heapBytes;  ///< of them, taken from the heap
};
IndexMemoryUse indexMemoryUse();

// ---- Each system's part (platform/<system>/index_memory.cpp).

struct MemoryRegion {
  uint8_t* base;
  uint32_t bytes;
};
/// The memory the system has beyond the heap, {nullptr, 0} where there is
/// none; asked for once, the first time the index wants some, and kept.
MemoryRegion reserveRegionBeyondHeap();
/// Makes `bytes` at `at`, inside that region, ready to be written; false when
/// the system refuses.
bool commitBeyondHeap(uint8_t* at, uint32_t bytes);

}  // namespace platform
