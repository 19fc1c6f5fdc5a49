// The arithmetic of the program's one heap, shared by every platform: requests
// are rounded up to the profile's granule and handed out in order, never freed.
#pragma once

#include <cstdint>

namespace platform {

struct Arena {
  uint8_t* base;      ///< first byte
  uint32_t capacity;  ///< bytes it may hand out
  uint32_t granule;   ///< rounding of every request
  uint32_t used;      ///< bytes handed out so far, rounding included
};

/// `bytes` rounded up to the granule, or nullptr when they do not fit; a
/// refused request takes nothing.
inline uint8_t* takeFromArena(Arena& arena, uint32_t bytes) {
  uint32_t free = arena.capacity - arena.used;
  if (bytes > free) return nullptr;
  uint32_t rounded = (bytes + arena.granule - 1) & ~(arena.granule - 1);  // a power of two
  if (rounded > free) return nullptr;
  uint8_t* address = arena.base + arena.used;
  arena.used += rounded;
  return address;
}

}  // namespace platform
