// Looking a source file up among the bases of the layer above.
#include "textio/place.h"

namespace textio {
namespace {

bool endsWith(const char* path, const char* tail) {
  uint32_t p = 0, t = 0;
  while (path[p]) ++p;
  while (tail[t]) ++t;
  if (t > p) return false;
  for (uint32_t i = 0; i < t; ++i)
    if (path[p - t + i] != tail[i]) return false;
  return true;
}

}  // namespace

uint16_t placeOffset(const char* file, uint32_t line) {
  for (uint32_t i = 0; i < kPlaceBases.count; ++i)
    if (endsWith(file, kPlaceBases.entries[i].file)) return static_cast<uint16_t>(kPlaceBases.entries[i].base + line);
  return static_cast<uint16_t>(kOtherPlaceBase + (line & 0x0FFF));
}

}  // namespace textio
