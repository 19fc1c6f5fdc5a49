// The place of a check or a memory request, as the second number of a run-time
// error's location: a fixed base for each source file plus the source line.
#pragma once

#include <cstdint>

namespace textio {

struct PlaceBase {
  const char* file;  ///< the end of the source path
  uint16_t base;
};

// Kept in step with the table in doc/developing.md.
constexpr PlaceBase kPlaceBases[] = {
    {"converter/command_line.cpp", 0x1000},
    {"converter/description_list.cpp", 0x2000},
    {"converter/control_rewrite.cpp", 0x3000},
    {"converter/run_sequence.cpp", 0x4000},
    {"converter/messages.cpp", 0x5000},
};
constexpr uint16_t kOtherPlaceBase = 0xF000;  // tests and benchmarks

constexpr bool endsWith(const char* path, const char* tail) {
  uint32_t p = 0, t = 0;
  while (path[p]) ++p;
  while (tail[t]) ++t;
  if (t > p) return false;
  for (uint32_t i = 0; i < t; ++i)
    if (path[p - t + i] != tail[i]) return false;
  return true;
}

/// Folded at compile time; used as a default argument with __builtin_FILE()
/// and __builtin_LINE(), so it names the caller's place.
constexpr uint16_t placeOffset(const char* file, uint32_t line) {
  for (const PlaceBase& entry : kPlaceBases)
    if (endsWith(file, entry.file)) return static_cast<uint16_t>(entry.base + line);
  return static_cast<uint16_t>(kOtherPlaceBase + (line & 0x0FFF));
}

}  // namespace textio
