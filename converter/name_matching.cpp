// Conference name matching: through the name index, or where it does not fit
// a scan from the first line.
#include "converter/name_matching.h"

#include "converter/description_list.h"
#include "converter/name_index.h"
#include "converter/name_key.h"
#include "platform/heap.h"

namespace converter {

using textio::TextView;

namespace {

LookupPath lookupPath = LookupPath::indexWhereItFits;

// Out of line, so that a lookup the index answers pays nothing for the scan's frame.
[[gnu::noinline]] bool scanForDescription(TextView conferenceName, TextView& description) {
  const NameKey key = nameKeyOf(conferenceName);

  // The lines in the order they lie in the heap.
  const uint8_t* heapStart = platform::heapAddressOf(0);
  for (uint32_t block = 0; block < kBlockCount; ++block) {
    SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.first; slot != run.end; slot += kSlotBytes) {
      const uint8_t* stored = storedLineFrom(heapStart, slot);
      if (lineMatches(stored, key)) {
        description = {stored + 1, stored[0]};
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void chooseLookupPath(LookupPath path) { lookupPath = path; }

bool findDescription(TextView conferenceName, TextView& description) {
  if (lookupPath == LookupPath::indexWhereItFits) {
    IndexAnswer answer = lookUpInIndex(conferenceName, description);
    if (answer != IndexAnswer::cannotTell) return answer == IndexAnswer::found;
  }
  return scanForDescription(conferenceName, description);
}

}  // namespace converter
