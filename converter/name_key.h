// A name as the words a stored line must equal: the scan compares every line
// with it, a to z folded, a machine word at a time.
#pragma once

#include <cstdint>

#include "converter/line_words.h"
#include "converter/name_matching.h"
#include "textio/bounded_text.h"

namespace converter {

/// The name laid over a stored line's first kLineWordSpan bytes (its length
/// byte and 15 more, of which at most 14 count). A line matches when every
/// word, or'ed with `caseBits`, equals `wanted`, and it is long enough.
/// caseBits holds 0x20 where the name has a letter (so a stored letter
/// matches in either case, any other byte only as itself) and 0xFF on the
/// length byte and past the name (where wanted holds 0xFF too).
struct NameKey {
  LineWord caseBits[kMaxLineWords];
  LineWord wanted[kMaxLineWords];
  uint8_t words;   ///< the words that hold name bytes
  uint8_t length;  ///< the name's bytes that count: a line needs at least as many
};

/// The first kMatchWidth bytes of the name, or all of them.
inline NameKey nameKeyOf(textio::TextView name) {
  uint8_t length = static_cast<uint8_t>(name.length < kMatchWidth ? name.length : kMatchWidth);
  uint8_t laid[kLineWordSpan], beyond[kLineWordSpan];
  textio::fillBytes(laid, 0, kLineWordSpan);
  textio::copyBytes(laid + 1, name.bytes, length);
  textio::fillBytes(beyond, 0xFF, kLineWordSpan);
  textio::fillBytes(beyond + 1, 0, length);
  NameKey key = {};
  key.words = static_cast<uint8_t>(length / kLineWordBytes + 1);  // bytes 0 to length
  key.length = length;
  // Two words are compared at once on a 64-bit machine (lineMatches): both are made.
  uint8_t made = kMaxLineWords == 2 ? 2 : key.words;
  for (uint8_t w = 0; w < made; ++w) {
    LineWord bytes = lineWordAt(laid + w * kLineWordBytes);
    LineWord upper = bytes ^ (bytesBetween<'a', 'z'>(bytes) >> 2);
    key.caseBits[w] = bytesBetween<'A', 'Z'>(upper) >> 2 | lineWordAt(beyond + w * kLineWordBytes);
    key.wanted[w] = upper | key.caseBits[w];
  }
  return key;
}

[[gnu::always_inline]] inline LineWord differenceAt(const uint8_t* stored, const NameKey& key, uint8_t w) {
  return (lineWordAt(stored + w * kLineWordBytes) | key.caseBits[w]) ^ key.wanted[w];
}

/// Whether a stored line (from its length byte) begins with the name.
/// Two words (64-bit machines) are compared at once, so that a list whose
/// lines share the name's first bytes only now and then has no branch to
/// mispredict. Of four (DOS) the first alone dismisses most lines in the
/// fewest instructions, then the others follow. Only a line equal so far has
/// its length looked at.
[[gnu::always_inline]] inline bool lineMatches(const uint8_t* stored, const NameKey& key) {
  if constexpr (kMaxLineWords == 2) {
    if ((differenceAt(stored, key, 0) | differenceAt(stored, key, 1)) != 0) return false;
  } else {
    for (uint8_t w = 0; w < key.words; ++w)
      if (differenceAt(stored, key, w) != 0) return false;
  }
  return stored[0] >= key.length;
}

}  // namespace converter
