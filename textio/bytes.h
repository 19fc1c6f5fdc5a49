// Byte search and copy for a core that has no C library: the compiler's own
// builtins, which become inline code or the platform's memchr and memcpy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textio {

[[gnu::always_inline]] inline const uint8_t* findByte(const uint8_t* from, const uint8_t* end, uint8_t byte) {
  if (from == end) return nullptr;
  return static_cast<const uint8_t*>(__builtin_memchr(from, byte, static_cast<size_t>(end - from)));
}

// Inlined, so that a copy of a known size (a word, a slot) is a move.
[[gnu::always_inline]] inline void copyBytes(uint8_t* into, const uint8_t* from, uint32_t count) {
  if (count) __builtin_memcpy(into, from, count);
}

[[gnu::always_inline]] inline void fillBytes(uint8_t* into, uint8_t byte, uint32_t count) {
  if (count) __builtin_memset(into, byte, count);
}

}  // namespace textio
