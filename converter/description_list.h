// The user's conference descriptions, loaded once in file order into four
// fixed blocks of slots; at most 64081 lines, each stored at its own length.
#pragma once

#include <cstdint>

#include "platform/heap.h"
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

/// How loading ended: at the file's end, past the 64081 lines, or where memory ran low.
enum class LoadEnd : uint8_t { wholeFile, lineLimit, lowMemory };

/// The same loading for the check: no progress line, and where memory runs low
/// the list keeps the lines stored so far and the run goes on. Where it stops
/// short, the first line not loaded has the index descriptionCount().
LoadEnd loadDescriptionsToCheck(textio::TextView fileName, uint8_t* buffer);

/// The number of stored lines, 0 to 64081.
uint32_t descriptionCount();

/// Stored line i, for i below descriptionCount().
textio::TextView descriptionAt(uint32_t i);

/// The index of a stored line, from the view that descriptionAt (or
/// findDescription) gave of it.
uint32_t indexOfDescription(textio::TextView line);

/// The same line as stored: its length byte, then its bytes.
const uint8_t* storedLineOf(uint32_t i);

/// A slot is the heap offset of a stored line: four bytes, as the memory charge
/// assumes. A stored line is its length byte and its bytes.
constexpr uint32_t kSlotBytes = 4;

/// The filled slots of one block. Walking blocks 0 to 3 in turn, each from its
/// first slot, visits the stored lines in index order with no per-line arithmetic.
struct SlotRun {
  const uint8_t* first;
  const uint8_t* end;
};
SlotRun filledSlots(uint32_t block);

/// The first byte of the stored line that a slot refers to (its length), the
/// heap's first byte given: a scan looks that up once, not once a line.
inline const uint8_t* storedLineFrom(const uint8_t* heapStart, const uint8_t* slot) {
  uint32_t offset = 0;
  textio::copyBytes(reinterpret_cast<uint8_t*>(&offset), slot, kSlotBytes);
  return heapStart + offset;
}

inline const uint8_t* storedLineAt(const uint8_t* slot) { return storedLineFrom(platform::heapAddressOf(0), slot); }

}  // namespace converter
