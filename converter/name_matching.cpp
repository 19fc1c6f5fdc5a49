// Conference name matching: a linear scan from the first line for every name.
#include "converter/name_matching.h"

#include "converter/description_list.h"

namespace converter {

using textio::BoundedText;
using textio::TextView;

namespace {

uint8_t upcaseByte(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 0x20) : byte; }

// Folds the line's first bytes one at a time, so no line is copied or
// changed and most lines are dismissed at their first byte.
bool beginsWithKey(TextView line, const BoundedText<kMatchWidth>& key) {
  if (line.length < key.length) return false;
  for (uint8_t i = 0; i < key.length; ++i)
    if (upcaseByte(line.bytes[i]) != key.bytes[i]) return false;
  return true;
}

}  // namespace

bool findDescription(TextView conferenceName, TextView& description) {
  BoundedText<kMatchWidth> key;
  assign(key, conferenceName);
  upcaseAscii(key);
  for (uint32_t i = 0, count = descriptionCount(); i < count; ++i) {
    TextView line = descriptionAt(i);
    if (beginsWithKey(line, key)) {
      description = line;
      return true;
    }
  }
  return false;
}

}  // namespace converter
