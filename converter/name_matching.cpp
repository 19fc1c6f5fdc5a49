// Conference name matching: a linear scan from the first line for every name.
#include "converter/name_matching.h"

#include "converter/description_list.h"
#include "platform/profile.h"

namespace converter {

using textio::BoundedText;
using textio::TextView;

namespace {

// Every stored line has a byte after its length byte, an empty one too, since
// the heap rounds every request up to its granule: the scan may read it at once.
static_assert(platform::kRealModeProfile.heapGranule >= 2 && platform::kProtectedModeProfile.heapGranule >= 2);

uint8_t upcaseByte(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 0x20) : byte; }

/// A line's first byte matches the key's when, with `caseBit` set in both, they
/// are equal: a letter in either case, any other byte only as itself.
struct FirstByte {
  uint8_t caseBit;
  uint8_t wanted;
};

FirstByte firstByteOf(const BoundedText<kMatchWidth>& key) {
  uint8_t first = key.bytes[0];
  uint8_t caseBit = first >= 'A' && first <= 'Z' ? 0x20 : 0;
  return {caseBit, static_cast<uint8_t>(first | caseBit)};
}

// The rest of a line whose first byte matched: long enough, and its next bytes
// equal to the key's once folded.
bool restMatches(const uint8_t* stored, const BoundedText<kMatchWidth>& key) {
  if (stored[0] < key.length) return false;
  for (uint8_t i = 1; i < key.length; ++i)
    if (upcaseByte(stored[1 + i]) != key.bytes[i]) return false;
  return true;
}

}  // namespace

bool findDescription(TextView conferenceName, TextView& description) {
  BoundedText<kMatchWidth> key;
  assign(key, conferenceName);
  upcaseAscii(key);
  if (key.length == 0) {  // every line begins with the empty name
    if (descriptionCount() == 0) return false;
    description = descriptionAt(0);
    return true;
  }

  // The lines in the order they lie in the heap; most differ at their first byte.
  FirstByte first = firstByteOf(key);
  for (uint32_t block = 0; block < kBlockCount; ++block) {
    SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.first; slot != run.end; slot += kSlotBytes) {
      const uint8_t* stored = storedLineAt(slot);
      if ((stored[1] | first.caseBit) != first.wanted) continue;
      if (restMatches(stored, key)) {
        description = {stored + 1, stored[0]};
        return true;
      }
    }
  }
  return false;
}

}  // namespace converter
