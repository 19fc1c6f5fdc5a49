// Which description belongs to a conference: the first stored line that begins
// with its name, compared on at most 14 bytes with only a to z folded.
#pragma once

#include <cstdint>

#include "textio/bounded_text.h"

namespace converter {

constexpr uint8_t kMatchWidth = 14;

/// a to z become A to Z; every other byte, 0x80 to 0xFF included, stays.
template <uint8_t kCapacity>
void upcaseAscii(textio::BoundedText<kCapacity>& text) {
  for (uint8_t i = 0; i < text.length; ++i)
    if (text.bytes[i] >= 'a' && text.bytes[i] <= 'z') text.bytes[i] = static_cast<uint8_t>(text.bytes[i] - 0x20);
}

/// The first description line, in file order, that matches the name; false when none does.
/// The name index answers where it fits; elsewhere the lines are scanned.
bool findDescription(textio::TextView conferenceName, textio::TextView& description);

/// The two ways to the answer, which give the same for every name: the index
/// where it fits (the program's), or the scan alone (tests and benchmarks).
enum class LookupPath : uint8_t { indexWhereItFits, scanOnly };
void chooseLookupPath(LookupPath path);

}  // namespace converter
