// Conference name matching: through the name index, or where it does not fit
// a scan from the first line.
#include "converter/name_matching.h"

#include "converter/description_list.h"
#include "converter/line_words.h"
#include "converter/name_index.h"
#include "platform/heap.h"

namespace converter {

using textio::BoundedText;
using textio::TextView;

namespace {

/// The key as words laid over a stored line's first kLineWordSpan bytes (its
/// length byte and 15 more, of which at most 14 count). A line
/// matches when every word, or'ed with `caseBits`, equals `wanted`, and it is
/// long enough. caseBits holds 0x20 where the key has a letter (so a stored
/// letter matches in either case, any other byte only as itself) and 0xFF on
/// the length byte and past the key (where wanted holds 0xFF too).
struct KeyWords {
  LineWord caseBits[kMaxLineWords];
  LineWord wanted[kMaxLineWords];
  uint8_t words;   ///< the words that hold key bytes
  uint8_t length;  ///< the key's bytes: a line needs at least as many
};

KeyWords keyWordsOf(const BoundedText<kMatchWidth>& key) {
  uint8_t caseBits[kLineWordSpan], wanted[kLineWordSpan];
  textio::fillBytes(caseBits, 0xFF, kLineWordSpan);
  textio::fillBytes(wanted, 0xFF, kLineWordSpan);
  for (uint8_t i = 0; i < key.length; ++i) {
    uint8_t byte = key.bytes[i];
    caseBits[1 + i] = byte >= 'A' && byte <= 'Z' ? 0x20 : 0;
    wanted[1 + i] = static_cast<uint8_t>(byte | caseBits[1 + i]);
  }
  KeyWords words = {};
  words.words = static_cast<uint8_t>(key.length / kLineWordBytes + 1);  // bytes 0 to key.length
  words.length = key.length;
  for (uint8_t w = 0; w < kMaxLineWords; ++w) {
    words.caseBits[w] = lineWordAt(caseBits + w * kLineWordBytes);
    words.wanted[w] = lineWordAt(wanted + w * kLineWordBytes);
  }
  return words;
}

LineWord differenceAt(const uint8_t* stored, const KeyWords& key, uint8_t w) {
  return (lineWordAt(stored + w * kLineWordBytes) | key.caseBits[w]) ^ key.wanted[w];
}

// Two words (64-bit machines) are compared at once, so that a list whose lines
// share the key's first bytes only now and then has no branch to mispredict.
// Of four (DOS) the first alone dismisses most lines in the fewest
// instructions, then the others follow. Only a line equal so far has its
// length looked at.
bool lineMatches(const uint8_t* stored, const KeyWords& key) {
  if constexpr (kMaxLineWords == 2) {
    if ((differenceAt(stored, key, 0) | differenceAt(stored, key, 1)) != 0) return false;
  } else {
    for (uint8_t w = 0; w < key.words; ++w)
      if (differenceAt(stored, key, w) != 0) return false;
  }
  return stored[0] >= key.length;
}

LookupPath lookupPath = LookupPath::indexWhereItFits;

// Out of line, so that a lookup the index answers pays nothing for the scan's frame.
[[gnu::noinline]] bool scanForDescription(TextView conferenceName, TextView& description) {
  BoundedText<kMatchWidth> key;
  assign(key, conferenceName);
  upcaseAscii(key);
  KeyWords words = keyWordsOf(key);

  // The lines in the order they lie in the heap.
  const uint8_t* heapStart = platform::heapAddressOf(0);
  for (uint32_t block = 0; block < kBlockCount; ++block) {
    SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.first; slot != run.end; slot += kSlotBytes) {
      const uint8_t* stored = storedLineFrom(heapStart, slot);
      if (lineMatches(stored, words)) {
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
