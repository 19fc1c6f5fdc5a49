// The name index. A name of k bytes (at most 14) matches exactly the lines of
// at least k bytes whose first k bytes, a to z folded, are the name's. So a
// table keyed on the first K bytes of the lines, K at most k, holds the answer
// in the name's own chain: every line of its K-byte prefix, in file order, the
// first that has all k bytes being the answer. A table of K = k needs no more
// than the chain's first line of that prefix.
//
// Each chain is a bucket of a hash table whose hash is keyed by the run's own
// seed (simple tabulation, a to z folded in its tables), so that a chain
// holds, besides the name's own prefix, about one other line on average for
// any list, however it was made: no list can be built to collide. A table is
// built in one pass over the stored lines that only links each line in
// (nothing is compared), the first time a name needs it:
// - the first name's length gets its own table: a packet of one length never
//   pays for more;
// - a name of another length walks the table of the longest key below its own
//   (the one keyed on 4 bytes, made for it if need be, where the name is
//   longer), at most kLongestWalk lines of its prefix: an echo list's tags of
//   4 to 12 bytes cost two passes in all;
// - where that walk is too long (lines that share a long prefix), or there is
//   no table to walk, the name is scanned for, and its length's next such
//   name gets its own table; from the second length on that needs one, every
//   length still without one gets its own in a single pass, so that fourteen
//   lengths cost four passes at most, and a packet that names each once
//   builds no more than the first two.
// The tables come from memory beside the heap (platform/index_memory.h), so
// that where loading stops and every byte written stay as they were; where a
// table does not fit, the scan answers its length's names.
#include "converter/name_index.h"

#include "converter/description_list.h"
#include "converter/line_words.h"
#include "platform/index_memory.h"
#include "platform/run_seed.h"

namespace converter {

using textio::TextView;

namespace {

// ---- The hash. h(b0 .. bK-1) = T[0][b0] ^ ... ^ T[K-1][bK-1] for tables T of
// random words; T[i] gives a to z the words of A to Z, so that prefixes equal
// once folded hash alike, while any other two bytes (@ and `, 0x84 and 0xA4)
// have words of their own. The bucket is the low bits, the tag that spares
// most compares the top byte.
constexpr uint32_t kByteValues = 256;
using HashWords = uint32_t[kMatchWidth][kByteValues];
constexpr uint32_t kTagShift = 24;

/// The generator of the words (xorshift32), from the seed; never 0.
uint32_t firstHashState(uint32_t seed) { return seed | 1; }

// Positions `from` to `to` - 1, the generator going on from `state`; each
// position's capitals copied to its small letters. Filled as far as the
// longest key asks, in order, so that the words do not depend on how far.
void fillHashWords(HashWords& words, uint32_t& state, uint32_t from, uint32_t to) {
  for (uint32_t position = from; position < to; ++position) {
    for (uint32_t byte = 0; byte < kByteValues; ++byte) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      words[position][byte] = state;
    }
    constexpr uint8_t kSmallA = 'a', kCapitalA = 'A', kLetters = 26;
    textio::copyBytes(reinterpret_cast<uint8_t*>(&words[position][kSmallA]),
                      reinterpret_cast<const uint8_t*>(&words[position][kCapitalA]), kLetters * sizeof(uint32_t));
  }
}

// The hash of the first `length` bytes (1 to 14), unrolled: a loop's count and
// test would cost as much as its work in a table's pass. From the last byte
// down, so that every entry of the switch runs on without a jump.
[[gnu::always_inline]] inline uint32_t prefixHash(const HashWords& words, const uint8_t* bytes, uint32_t length) {
  static_assert(kMatchWidth == 14);
  uint32_t hash = words[0][bytes[0]];
  switch (length) {
    case 14: hash ^= words[13][bytes[13]]; [[fallthrough]];
    case 13: hash ^= words[12][bytes[12]]; [[fallthrough]];
    case 12: hash ^= words[11][bytes[11]]; [[fallthrough]];
    case 11: hash ^= words[10][bytes[10]]; [[fallthrough]];
    case 10: hash ^= words[9][bytes[9]]; [[fallthrough]];
    case 9: hash ^= words[8][bytes[8]]; [[fallthrough]];
    case 8: hash ^= words[7][bytes[7]]; [[fallthrough]];
    case 7: hash ^= words[6][bytes[6]]; [[fallthrough]];
    case 6: hash ^= words[5][bytes[5]]; [[fallthrough]];
    case 5: hash ^= words[4][bytes[4]]; [[fallthrough]];
    case 4: hash ^= words[3][bytes[3]]; [[fallthrough]];
    case 3: hash ^= words[2][bytes[2]]; [[fallthrough]];
    case 2: hash ^= words[1][bytes[1]]; [[fallthrough]];
    default: return hash;
  }
}

// The hashes of the first 1 to 14 bytes, each the one before and one more
// word, all 14 whatever the line's length: past a short line they are of the
// bytes the heap holds after it, and go unused.
[[gnu::always_inline]] inline void everyPrefixHash(const HashWords& words, const uint8_t* bytes, uint32_t* hashes) {
  uint32_t hash = 0;
  for (uint32_t at = 0; at < kMatchWidth; ++at) hashes[at] = hash ^= words[at][bytes[at]];
}

// A name's, out of line: a lookup takes one or two, and the DOS programs one copy.
[[gnu::noinline]] uint32_t nameHash(const uint8_t* bytes, uint32_t length);

uint32_t tagOf(uint32_t hash) { return hash >> kTagShift; }

// ---- A table keyed on K bytes: a bucket per line or more (a power of two),
// each the chain of its lines in file order. Lines are named by their index
// plus one, so that 0 ends a chain; a line shorter than K is in none. A
// line's link holds the next line of its bucket and, above it, its tag: one
// load in a walk, one store in a pass.
struct Table {
  uint16_t* heads;  ///< each bucket's first line; null until built
  uint32_t* links;  ///< each line's next in its bucket | its tag << kTagAt
  uint32_t mask;    ///< buckets less one
  uint32_t bytes;
  bool refused;     ///< it did not fit: names of this length are scanned
};
static_assert(kMaxDescriptionLines < 0x10000);
constexpr uint16_t kChainEnd = 0;
constexpr uint32_t kTagAt = 16;
constexpr uint32_t kNextMask = 0xFFFF;

/// A walk through a table keyed on fewer bytes than the name gives up after
/// this many lines of the name's prefix, and the name's length gets its own.
constexpr uint32_t kLongestWalk = 8;
/// The table a name longer than this walks where none is keyed on fewer bytes.
constexpr uint32_t kSharedBytes = 4;
/// Tables made one at a time (the first length's, the shared one, one more);
/// past them, every length left gets its own in one pass.
constexpr uint32_t kTablesOneAtATime = 3;

struct NameIndex {
  uint32_t lines;
  uint32_t seed;
  HashWords* hashWords;        ///< null until the first table
  uint32_t filledPositions;    ///< of the hash's words
  uint32_t hashState;          ///< their generator, where it stopped
  uint32_t tablesMade;         ///< built or refused
  uint32_t passes;
  Table tables[kMatchWidth + 1];
  uint8_t longestBelow[kMatchWidth + 1];  ///< the longest key of a table built below each length, 0: none
  uint32_t scannedLengths;                ///< bit K set: a name of K bytes has been scanned instead
};
NameIndex index = {};

uint32_t bucketsFor(uint32_t lines) {
  uint32_t buckets = 1;
  while (buckets < lines) buckets <<= 1;
  return buckets;
}

// The words of the first `positions` bytes.
bool haveHashWords(uint32_t positions) {
  if (!index.hashWords) {
    uint8_t* memory = platform::acquireIndexMemory(sizeof(HashWords));
    if (!memory) return false;
    index.hashWords = reinterpret_cast<HashWords*>(memory);
    index.hashState = firstHashState(index.seed);
  }
  if (positions > index.filledPositions) {
    fillHashWords(*index.hashWords, index.hashState, index.filledPositions, positions);
    index.filledPositions = positions;
  }
  return true;
}

// Its heads emptied; its lines' links are written as they are linked in.
bool makeRoomFor(Table& table, uint32_t keyLength) {
  ++index.tablesMade;
  uint32_t buckets = bucketsFor(index.lines);
  uint32_t entries = index.lines + 1;  // line numbers start at 1
  uint32_t headBytes = (buckets * sizeof(uint16_t) + 3) & ~3u;  // the links aligned
  uint32_t bytes = (headBytes + entries * sizeof(uint32_t) + 7) & ~7u;  // as the memory rounds it
  uint8_t* memory = haveHashWords(keyLength) ? platform::acquireIndexMemory(bytes) : nullptr;
  table.refused = !memory;
  if (!memory) return false;
  table.heads = reinterpret_cast<uint16_t*>(memory);
  table.links = reinterpret_cast<uint32_t*>(memory + headBytes);
  table.mask = buckets - 1;
  table.bytes = bytes;
  textio::fillBytes(memory, 0, buckets * sizeof(uint16_t));
  return true;
}

[[gnu::always_inline]] inline void linkIn(uint16_t* heads, uint32_t* links, uint32_t mask, uint32_t hash,
                                          uint32_t entry) {
  uint16_t& head = heads[hash & mask];
  links[entry] = head | tagOf(hash) << kTagAt;
  head = static_cast<uint16_t>(entry);
}

// The lines from the last to the first, each put at the front of its chain:
// every chain in file order.
template <typename EachLine>
[[gnu::always_inline]] inline void forEachLineFromTheLast(EachLine eachLine) {
  const uint8_t* const heapStart = platform::heapAddressOf(0);
  uint32_t entry = index.lines;
  for (uint32_t block = kBlockCount; block-- > 0;) {
    const SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.end; slot != run.first; --entry) {
      slot -= kSlotBytes;
      eachLine(storedLineFrom(heapStart, slot), entry);
    }
  }
}

void fillTable(Table& table, uint32_t length) {
  ++index.passes;
  const HashWords& words = *index.hashWords;
  forEachLineFromTheLast([&](const uint8_t* stored, uint32_t entry) {
    if (stored[0] >= length) linkIn(table.heads, table.links, table.mask, prefixHash(words, stored + 1, length), entry);
  });
}

// A table the pass of every length left fills; all of them have one mask.
struct Pending {
  uint16_t* heads;
  uint32_t* links;
  uint32_t keyLength;
};

// Every length without a table in one pass: a line's hashes of its first 1 to
// 14 bytes are each the one before and one more word.
void fillEveryTableLeft() {
  if (!haveHashWords(kMatchWidth)) return;
  Pending pending[kMatchWidth];
  Pending* end = pending;
  for (uint32_t length = 1; length <= kMatchWidth; ++length) {
    Table& table = index.tables[length];
    if (!table.heads && !table.refused && makeRoomFor(table, length)) *end++ = {table.heads, table.links, length};
  }
  if (end == pending) return;
  ++index.passes;
  const HashWords& words = *index.hashWords;
  const uint32_t mask = bucketsFor(index.lines) - 1;
  forEachLineFromTheLast([&](const uint8_t* stored, uint32_t entry) {
    uint32_t hashes[kMatchWidth];
    everyPrefixHash(words, stored + 1, hashes);
    uint32_t length = stored[0];
    for (const Pending* table = pending; table != end && table->keyLength <= length; ++table)
      linkIn(table->heads, table->links, mask, hashes[table->keyLength - 1], entry);
  });
}

// Each length's table to walk, looked up once a name rather than searched for.
void noteTablesBuilt() {
  uint8_t below = 0;
  for (uint32_t length = 1; length <= kMatchWidth; ++length) {
    index.longestBelow[length] = below;
    if (index.tables[length].heads) below = static_cast<uint8_t>(length);
  }
}

bool haveTable(uint32_t length) {
  Table& table = index.tables[length];
  if (table.heads) return true;
  if (table.refused) return false;
  if (index.tablesMade >= kTablesOneAtATime) {
    fillEveryTableLeft();
  } else if (makeRoomFor(table, length)) {
    fillTable(table, length);
  }
  noteTablesBuilt();
  return table.heads != nullptr;
}

// ---- A name as words, to compare with the lines its walk meets: its first
// bytes (at most 14), zero past them.
struct NameWords {
  LineWord words[kMaxLineWords];
  LineWord lastMask;  ///< the name's bytes in the last of them
  uint32_t count;     ///< the words that hold them
  uint32_t length;
};

// One copy of its bytes, not a load a byte; the last word is masked where it is compared.
NameWords nameWordsOf(TextView name) {
  NameWords words;
  for (LineWord& word : words.words) word = 0;
  words.length = name.length < kMatchWidth ? name.length : kMatchWidth;
  words.count = (words.length + kLineWordBytes - 1) / kLineWordBytes;
  textio::copyBytes(reinterpret_cast<uint8_t*>(words.words), name.bytes, words.length);
  uint32_t lastBytes = words.length - (words.count - 1) * kLineWordBytes;
  words.lastMask = lastBytes == kLineWordBytes ? ~LineWord{0} : (LineWord{1} << (8 * lastBytes)) - 1;
  return words;
}

// Whether a stored line (from its length byte) begins with the name: every
// byte the same, or the same letter in the other case (they differ in 0x20
// alone, and the name's byte, with 0x20 set, is a small letter). Mostly they
// are equal as they are. The line's words reach past a short line: only a
// line long enough has them looked at, and the last is masked to the name.
bool hasPrefix(const uint8_t* stored, const NameWords& name) {
  if (stored[0] < name.length) return false;
  for (uint32_t w = 0; w < name.count; ++w) {
    LineWord difference = lineWordAt(stored + 1 + w * kLineWordBytes) ^ name.words[w];
    if (w + 1 == name.count) difference &= name.lastMask;
    if (difference == 0) continue;
    if ((difference & ~kCaseBits) != 0) return false;
    if ((difference & ~(bytesBetween<'a', 'z'>(name.words[w] | kCaseBits) >> 2)) != 0) return false;
  }
  return true;
}

enum class Walk : uint8_t { found, none, tooLong };

// The name's chain in a table keyed on its first bytes (their hash `hash`):
// the first line that has all of the name's bytes. A walk gives up after
// `most` lines of the name's tag.
Walk walkChain(const Table& table, uint32_t hash, const NameWords& name, uint32_t most, const uint8_t*& found) {
  uint32_t tag = tagOf(hash);
  uint32_t candidates = 0;
  for (uint32_t entry = table.heads[hash & table.mask], link = 0; entry != kChainEnd; entry = link & kNextMask) {
    link = table.links[entry];
    if (link >> kTagAt != tag) continue;
    const uint8_t* stored = storedLineOf(entry - 1);
    if (hasPrefix(stored, name)) {
      found = stored;
      return Walk::found;
    }
    if (++candidates == most) return Walk::tooLong;
  }
  return Walk::none;
}

constexpr uint32_t kUnbounded = ~0u;

// The longest table keyed on fewer bytes than the name, and the name's walk
// there; tooLong where there is none.
[[gnu::noinline]] Walk walkShorterTable(TextView name, const NameWords& words, const uint8_t*& found) {
  uint32_t length = words.length;
  uint32_t keyLength = index.longestBelow[length];
  if (keyLength == 0) {
    // The first name makes its own; a later one longer than the shared key makes that.
    if (index.tablesMade == 0 || length <= kSharedBytes || index.tables[kSharedBytes].refused ||
        index.tablesMade >= kTablesOneAtATime)
      return Walk::tooLong;
    if (!haveTable(kSharedBytes)) return Walk::tooLong;
    keyLength = kSharedBytes;
  }
  uint32_t hash = nameHash(name.bytes, keyLength);
  return walkChain(index.tables[keyLength], hash, words, kLongestWalk, found);
}

uint32_t nameHash(const uint8_t* bytes, uint32_t length) { return prefixHash(*index.hashWords, bytes, length); }

// A length's own table costs a pass over the list and what it takes to build
// and fill; a scan for one name, a pass that only compares. So, past the
// first table, the first name of a length that finds no table to answer it
// is scanned, and its table made for the second: a packet that names a
// length once never builds its table, and one that names it often pays at
// most one scan more.
bool scanInstead(uint32_t length) {
  uint32_t bit = 1u << length;
  if (index.tablesMade == 0 || (index.scannedLengths & bit)) return false;
  index.scannedLengths |= bit;
  return true;
}

}  // namespace

void prepareNameIndex() {
  index = {};
  index.lines = descriptionCount();
  index.seed = platform::runSeed();
}

IndexAnswer lookUpInIndex(TextView name, TextView& description) {
  if (index.lines == 0) return IndexAnswer::none;
  if (name.length == 0) {  // every line matches the empty name
    description = descriptionAt(0);
    return IndexAnswer::found;
  }
  const NameWords words = nameWordsOf(name);
  const uint8_t* stored = nullptr;
  Walk walk = Walk::tooLong;
  if (!index.tables[words.length].heads) {  // not the common case: the tables it takes are made
    walk = walkShorterTable(name, words, stored);
    if (walk == Walk::tooLong && scanInstead(words.length)) return IndexAnswer::cannotTell;
    if (walk == Walk::tooLong && !haveTable(words.length)) return IndexAnswer::cannotTell;
  }
  if (walk == Walk::tooLong) {
    uint32_t hash = nameHash(name.bytes, words.length);
    walk = walkChain(index.tables[words.length], hash, words, kUnbounded, stored);
  }
  if (walk == Walk::none) return IndexAnswer::none;
  description = {stored + 1, stored[0]};
  return IndexAnswer::found;
}

NameIndexUse nameIndexUse() {
  NameIndexUse use = {index.hashWords ? static_cast<uint32_t>(sizeof(HashWords)) : 0, 0, 0, 0, index.passes};
  for (uint32_t length = 1; length <= kMatchWidth; ++length) {
    const Table& table = index.tables[length];
    if (table.heads) {
      ++use.tables;
      use.tableBytes += table.bytes;
      use.keyLengths |= 1u << length;
    }
    use.refused += table.refused;
  }
  return use;
}

uint32_t nameIndexBytes() { return nameIndexUse().tableBytes; }

uint32_t nameIndexHashOf(TextView prefix) {
  return haveHashWords(kMatchWidth) ? prefixHash(*index.hashWords, prefix.bytes, prefix.length) : 0;
}

}  // namespace converter
