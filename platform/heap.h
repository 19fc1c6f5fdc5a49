// The program's one heap: a fixed arena handed out in order and never freed, of
// the profile's size where the system gives that much (on DOS: what it has free).
#pragma once

#include <cstdint>

namespace platform {

/// Empties the heap and sizes it for the active profile. Cannot fail.
void setUpHeap();

/// Hands out `bytes` (rounded up to the profile's granule), or nullptr when
/// they do not fit; a refused request takes nothing.
uint8_t* heapAcquire(uint32_t bytes);

/// Bytes still free: the capacity less everything handed out, rounding included.
int32_t totalFreeMemory();

/// Stable 32-bit names for heap addresses, so that a reference costs four bytes:
/// the distance from the heap's first byte, so heapAddressOf(n) is heapAddressOf(0) + n.
uint32_t heapOffsetOf(const uint8_t* address);
uint8_t* heapAddressOf(uint32_t offset);

}  // namespace platform
