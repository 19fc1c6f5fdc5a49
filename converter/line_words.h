// A stored line's first bytes read a machine word at a time, as the scan and
// the name index compare them: two words on a 64-bit machine, four on DOS.
#pragma once

#include <cstdint>

#include "converter/description_list.h"
#include "converter/name_matching.h"
#include "textio/bytes.h"

namespace converter {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first bytes are its low bits");

using LineWord = uintptr_t;
constexpr uint32_t kLineWordBytes = sizeof(LineWord);

/// The words of a stored line are read over 16 bytes: from its length byte
/// (the scan) or from the byte after it (the index); either holds a name's
/// kMatchWidth bytes.
constexpr uint32_t kLineWordSpan = 16;
constexpr uint32_t kMaxLineWords = kLineWordSpan / kLineWordBytes;
static_assert(kLineWordSpan % kLineWordBytes == 0 && kLineWordSpan >= 1 + kMatchWidth);

// So the words of a short line reach past it. They are still the heap's:
// loading stops while fewer than kLowMemoryGuard bytes are free, before a copy
// of at most 1 + 255. Every use masks them to the name's bytes or the line's.
static_assert(kLowMemoryGuard - (1 + 255) >= 1 + kLineWordSpan);

constexpr LineWord kOnes = ~LineWord{0} / 0xFF;  // 0x01 in every byte
constexpr LineWord kCaseBits = kOnes * 0x20;

/// The bytes of a word from `first` to `last` (both below 0x80), as 0x80 in
/// each: a byte below 0x80 is one when its low seven bits, plus 0x80 - first,
/// have the top bit set and, plus 0x7F - last, do not (no carry reaches the
/// next byte).
template <uint8_t kFirst, uint8_t kLast>
LineWord bytesBetween(LineWord bytes) {
  static_assert(kFirst <= kLast && kLast < 0x80);
  LineWord low = bytes & (kOnes * 0x7F);
  return ((low + kOnes * (0x80 - kFirst)) ^ (low + kOnes * (0x7F - kLast))) & ~bytes & (kOnes * 0x80);
}

[[gnu::always_inline]] inline LineWord lineWordAt(const uint8_t* bytes) {
  LineWord word;
  textio::copyBytes(reinterpret_cast<uint8_t*>(&word), bytes, kLineWordBytes);
  return word;
}

}  // namespace converter
