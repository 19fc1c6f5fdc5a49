// The place of a check or a memory request, as the second number of a run-time
// error's location: a fixed base for each source file plus the source line.
#pragma once

#include <cstdint>

namespace textio {

struct PlaceBase {
  const char* file;  ///< the end of the source path
  uint16_t base;
};

struct PlaceBases {
  const PlaceBase* entries;
  uint32_t count;
};

/// The program's source files and their bases: the layer above names its own
/// files (converter/place_bases.cpp); this layer only looks them up.
extern const PlaceBases kPlaceBases;

constexpr uint16_t kOtherPlaceBase = 0xF000;  // any other file: tests and benchmarks

/// The place of `line` in `file` (a path as __builtin_FILE() gives it). Worked
/// out only when a run-time error is reported.
uint16_t placeOffset(const char* file, uint32_t line);

}  // namespace textio
