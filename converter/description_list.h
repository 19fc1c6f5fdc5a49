// The user's conference descriptions, loaded once in file order into four
// fixed blocks of slots; at most 64081 lines, each stored at its own length.
#pragma once

#include <cstdint>

#include "textio/bounded_text.h"

namespace converter {

constexpr uint32_t kBlockSlots = 16021;
constexpr uint32_t kBlockCount = 4;
/// Index of the last line that blocks 1 to 4 hold.
constexpr int32_t kBlockBounds[kBlockCount] = {16020, 32040, 48060, 64080};
constexpr int32_t kLastStoredIndex = kBlockBounds[kBlockCount - 1];
constexpr uint32_t kMaxDescriptionLines = kLastStoredIndex + 1;
/// Below this many free bytes after a line is read, loading stops.
constexpr int32_t kLowMemoryGuard = 500;

/// Reads the description file through `buffer` (kFileBufferSize bytes) and
/// closes it; ends the run when it cannot be opened (99) or memory runs low (1).
void loadDescriptions(textio::TextView fileName, uint8_t* buffer);

/// The number of stored lines, 0 to 64081.
uint32_t descriptionCount();

/// Stored line i, for i below descriptionCount().
textio::TextView descriptionAt(uint32_t i);

}  // namespace converter
