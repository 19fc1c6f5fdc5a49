// The name index. A name of k bytes (at most 14) matches exactly the lines of
// at least k bytes whose first k bytes, a to z folded, are the name's; so one
// hash table per name length, holding the first line in file order of each
// k-byte prefix, answers a name in one probe or a few, whatever the shape of
// the list. A table is built the first time a name of its length comes, in one
// pass over the stored lines themselves: nothing is kept for a line but its
// table entries.
// A packet's names come in several lengths (echo tags of 4 to 12 bytes), and
// on DOS each length's pass costs more than the lookups it serves. So from the
// second length on, names of 4 bytes or more go first to one table shared by
// every length: its entries keyed on a line's first 4 bytes, each line linked
// to the next one in file order that shares them. A name walks its chain; where
// the chain is long (a list of one shared prefix), the name's length gets its
// own table after all.
#include "converter/name_index.h"

#include "converter/description_list.h"
#include "converter/line_words.h"
#include "platform/heap.h"

namespace converter {

using textio::TextView;

namespace {

// A prefix is read, hashed and compared a machine word at a time, from the
// byte after a line's length byte. A short line's words reach past it: every
// use masks them to the name's length, and no table holds a line shorter than
// its names.
constexpr LineWord kOnes = ~LineWord{0} / 0xFF;  // 0x01 in every byte
constexpr LineWord kCaseBits = kOnes * 0x20;
constexpr LineWord kMultiplier = kLineWordBytes == 8 ? static_cast<LineWord>(0x9E3779B97F4A7C15ull) : 0x9E3779B1u;

// What a table's pass and a lookup know of a prefix length: the words it
// takes, and the bits of its bytes in the last of them.
struct PrefixShape {
  uint32_t length;  ///< 1 to kMatchWidth
  uint32_t words;
  LineWord lastMask;
};

PrefixShape shapeOf(uint32_t length) {
  uint32_t words = (length + kLineWordBytes - 1) / kLineWordBytes;
  uint32_t lastBytes = length - (words - 1) * kLineWordBytes;
  LineWord lastMask = lastBytes == kLineWordBytes ? ~LineWord{0} : (LineWord{1} << (8 * lastBytes)) - 1;
  return {length, words, lastMask};
}

// The top 32 bits of a multiplicative hash of the prefix's words without the
// case bit 0x20: two prefixes that are equal once folded are equal without
// it, so the hash takes the bytes as they are, folding nothing.
// The whole words before the last, then the last one, masked to the length.
[[gnu::always_inline]] inline LineWord hashStep(LineWord hash, const uint8_t* bytes) {
  return (hash + (lineWordAt(bytes) & ~kCaseBits)) * kMultiplier;
}

// Unrolled by hand (at most three words on DOS, one on a 64-bit machine): a
// loop's count and test would cost as much as its work in a table's pass.
[[gnu::always_inline]] inline LineWord hashBeforeLastWord(const uint8_t* bytes, uint32_t words) {
  static_assert(kMaxLineWords <= 4);
  LineWord hash = 0;
  switch (words) {
    case 4: hash = hashStep(hash, bytes + (words - 4) * kLineWordBytes); [[fallthrough]];
    case 3: hash = hashStep(hash, bytes + (words - 3) * kLineWordBytes); [[fallthrough]];
    case 2: hash = hashStep(hash, bytes + (words - 2) * kLineWordBytes); [[fallthrough]];
    default: return hash;
  }
}

[[gnu::always_inline]] inline uint32_t caselessHash(const uint8_t* bytes, const PrefixShape& shape) {
  LineWord last = lineWordAt(bytes + (shape.words - 1) * kLineWordBytes) & shape.lastMask & ~kCaseBits;
  LineWord hash = (hashBeforeLastWord(bytes, shape.words) + last) * kMultiplier;
  return static_cast<uint32_t>(hash >> (8 * kLineWordBytes - 32));
}

// The bytes of a word that are small letters, as 0x80 in each: a byte below
// 0x80 is one when its low seven bits, plus 0x80 - 'a', have the top bit set
// and, plus 0x7F - 'z', do not (no carry reaches the next byte).
LineWord smallLetters(LineWord bytes) {
  LineWord low = bytes & (kOnes * 0x7F);
  return ((low + kOnes * (0x80 - 'a')) ^ (low + kOnes * (0x7F - 'z'))) & ~bytes & (kOnes * 0x80);
}

// Whether two prefixes are equal once folded: every byte the same, or the
// same letter in the other case (they differ in 0x20 alone, and one of them,
// with 0x20 set, is a small letter). Mostly they are equal as they are. Out of
// line: a probe calls it only where the tag is the hash's.
[[gnu::noinline]] bool sameFoldedPrefix(const uint8_t* a, const uint8_t* b, const PrefixShape& shape) {
  for (uint32_t w = 0; w < shape.words; ++w) {
    LineWord word = lineWordAt(a + w * kLineWordBytes);
    LineWord difference = word ^ lineWordAt(b + w * kLineWordBytes);
    if (w + 1 == shape.words) difference &= shape.lastMask;
    if (difference == 0) continue;
    if ((difference & ~kCaseBits) != 0) return false;
    if ((difference & ~(smallLetters(word | kCaseBits) >> 2)) != 0) return false;
  }
  return true;
}

template <uint32_t kBytes>
struct UnsignedOfSize;
template <>
struct UnsignedOfSize<2> {
  using Type = uint16_t;
};
template <>
struct UnsignedOfSize<4> {
  using Type = uint32_t;
};

// A word of the first `count` bytes at `bytes` (1 to kLineWordBytes), zero above
// them, read without a byte past them: as small copies are made, two loads of
// half a word that overlap, or for fewer bytes than that three of one byte.
// No copy through memory, which the loads of the words would wait for.
LineWord wordOfFirst(const uint8_t* bytes, uint32_t count) {
  using HalfWord = UnsignedOfSize<kLineWordBytes / 2>::Type;
  constexpr uint32_t kHalf = sizeof(HalfWord);
  if (count >= kHalf) {
    HalfWord low, high;
    textio::copyBytes(reinterpret_cast<uint8_t*>(&low), bytes, kHalf);
    textio::copyBytes(reinterpret_cast<uint8_t*>(&high), bytes + count - kHalf, kHalf);
    return LineWord{low} | LineWord{high} << (8 * (count - kHalf));
  }
  return LineWord{bytes[0]} | LineWord{bytes[count / 2]} << (8 * (count / 2)) | LineWord{bytes[count - 1]} << (8 * (count - 1));
}

// An entry is a tag byte from the hash, 0 where the entry is empty, and a line
// number (below 64081: 16 bits). The tags lie apart from the line numbers, so
// that a probe reads only tags, and the line of an entry whose tag is the
// hash's: a probe that meets another prefix seldom reads a line (on DOS the
// instructions of its compare, on a 64-bit machine the wait for its memory).
struct Table {
  uint16_t* lines;  ///< null until built
  uint8_t* tags;    ///< the tag of each entry
  uint32_t size;    ///< entries
  uint32_t bytes;   ///< taken from the heap
  bool refused;     ///< it did not fit: names of this length are scanned
};
static_assert(kMaxDescriptionLines <= 0x10000);

constexpr uint32_t kEntryBytes = sizeof(uint16_t) + 1;

// Two entries a line, so that an empty entry comes soon: a name that matches
// nothing probes two or three entries (at one and a half entries a line, twice
// as many, which cost more than the pages of the larger table).
uint32_t entriesFor(uint32_t lines) { return 2 * lines + 1; }

// The hash's top bits choose the entry (for any table size), its second byte
// the tag.
uint32_t firstPlace(uint32_t size, uint32_t hash) { return static_cast<uint32_t>((uint64_t{hash} * size) >> 32); }
uint32_t nextPlace(uint32_t size, uint32_t at) { return at + 1 == size ? 0 : at + 1; }
uint8_t tagOf(uint32_t hash) { return static_cast<uint8_t>(hash >> 8 | 1); }  // never 0: 7 bits of the hash

bool isEmpty(const Table& table, uint32_t at) { return table.tags[at] == 0; }
bool mayHold(const Table& table, uint32_t at, uint32_t hash) { return table.tags[at] == tagOf(hash); }
uint32_t lineAt(const Table& table, uint32_t at) { return table.lines[at]; }
void put(const Table& table, uint32_t at, uint32_t hash, uint32_t line) {
  table.tags[at] = tagOf(hash);
  table.lines[at] = static_cast<uint16_t>(line);
}

// The shared table: its key is a line's first kSharedBytes, its entries the
// first line of each key, and `next` links every line of kSharedBytes or more
// to the next line of its key (kChainEnd after the last). A name gives up the
// walk after kLongestWalk lines and has its length's own table made.
constexpr uint32_t kSharedBytes = 4;
constexpr uint32_t kLongestWalk = 8;
constexpr uint16_t kChainEnd = 0xFFFF;
static_assert(kMaxDescriptionLines <= kChainEnd);

struct NameIndex {
  uint32_t lines;
  uint32_t ownTables;  ///< lengths that asked for their own table, given or refused
  Table tables[kMatchWidth + 1];
  bool walkTooLong[kMatchWidth + 1];  ///< a name of this length left the shared table
  Table shared;
  uint16_t* next;  ///< of the shared table, a line's next of the same key
};
NameIndex index = {};

// `extraBytes` more after the entries, their address in `extra`.
bool makeRoomForTable(Table& table, uint32_t extraBytes = 0, uint8_t** extra = nullptr) {
  uint32_t size = entriesFor(index.lines);
  int32_t freeBefore = platform::totalFreeMemory();
  uint8_t* memory = platform::heapAcquire(size * kEntryBytes + extraBytes);  // line numbers first: the heap aligns them
  table.refused = !memory;
  if (!memory) return false;
  table.bytes = static_cast<uint32_t>(freeBefore - platform::totalFreeMemory());
  table.lines = reinterpret_cast<uint16_t*>(memory);
  if (extra) *extra = memory + size * sizeof(uint16_t);  // 16-bit aligned, as the line numbers
  table.tags = memory + size * sizeof(uint16_t) + extraBytes;
  table.size = size;
  textio::fillBytes(table.tags, 0, size);
  return true;
}

// The entry where a prefix with this hash is, or where it would go: the first
// empty one on its way, when no entry of its tag on the way holds a line that
// has it.
// `bytes` are the prefix's (a line's or a name's).
[[gnu::always_inline]] inline uint32_t placeOf(const Table& table, uint32_t hash, const uint8_t* bytes,
                                               const PrefixShape& shape) {
  uint32_t at = firstPlace(table.size, hash);
  for (; !isEmpty(table, at); at = nextPlace(table.size, at))
    if (mayHold(table, at, hash) && sameFoldedPrefix(storedLineOf(lineAt(table, at)) + 1, bytes, shape)) break;
  return at;
}

// From the last line to the first, each put in its prefix's entry over any
// later line: so each entry ends with the first line that has its prefix.
// Where `next` is given (the shared table), each line is linked to the line it
// took the entry from: every prefix's lines in file order.
void fillTable(Table& table, uint32_t length, uint16_t* next) {
  const PrefixShape shape = shapeOf(length);
  const uint8_t* const heapStart = platform::heapAddressOf(0);
  uint32_t line = index.lines;
  for (uint32_t block = kBlockCount; block-- > 0;) {
    const SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.end; slot != run.first;) {
      slot -= kSlotBytes;
      --line;
      const uint8_t* stored = storedLineFrom(heapStart, slot);
      if (stored[0] < length) continue;
      uint32_t hash = caselessHash(stored + 1, shape);
      uint32_t at = placeOf(table, hash, stored + 1, shape);
      if (next) next[line] = isEmpty(table, at) ? kChainEnd : static_cast<uint16_t>(lineAt(table, at));
      put(table, at, hash, line);
    }
  }
}

bool haveTable(uint32_t length) {
  Table& table = index.tables[length];
  if (table.lines) return true;
  if (table.refused) return false;
  ++index.ownTables;
  if (!makeRoomForTable(table)) return false;
  fillTable(table, length, nullptr);
  return true;
}

// The first length a packet asks for has its own table: a packet of one length
// (or of one prefix) never pays for the shared one.
bool haveSharedTable(uint32_t length) {
  if (length < kSharedBytes || index.walkTooLong[length]) return false;
  Table& table = index.shared;
  if (table.lines) return true;
  if (table.refused || index.ownTables == 0) return false;
  uint8_t* next = nullptr;
  if (!makeRoomForTable(table, index.lines * sizeof(uint16_t), &next)) return false;
  index.next = reinterpret_cast<uint16_t*>(next);
  fillTable(table, kSharedBytes, index.next);
  return true;
}

enum class Walk : uint8_t { found, none, tooLong };

// A name's first line in a table keyed on its first `shape.length` bytes.
Walk firstLineIn(const Table& table, const uint8_t* bytes, const PrefixShape& shape, uint32_t& line) {
  uint32_t at = placeOf(table, caselessHash(bytes, shape), bytes, shape);
  if (isEmpty(table, at)) return Walk::none;
  line = lineAt(table, at);
  return Walk::found;
}

// The name's key chain, from its first line on, for the first line that has
// all of the name's bytes.
Walk walkSharedChain(const uint8_t* bytes, const PrefixShape& shape, uint32_t& line) {
  if (firstLineIn(index.shared, bytes, shapeOf(kSharedBytes), line) == Walk::none) return Walk::none;
  for (uint32_t walked = 0; walked < kLongestWalk; ++walked) {
    const uint8_t* stored = storedLineOf(line);
    if (stored[0] >= shape.length && sameFoldedPrefix(stored + 1, bytes, shape)) return Walk::found;
    line = index.next[line];
    if (line == kChainEnd) return Walk::none;
  }
  return Walk::tooLong;
}

}  // namespace

void prepareNameIndex() {
  index = {};
  index.lines = descriptionCount();
}

IndexAnswer lookUpInIndex(TextView name, TextView& description) {
  if (index.lines == 0) return IndexAnswer::none;
  uint32_t length = name.length < kMatchWidth ? name.length : kMatchWidth;
  if (length == 0) {  // every line matches the empty name
    description = descriptionAt(0);
    return IndexAnswer::found;
  }
  const PrefixShape shape = shapeOf(length);
  LineWord words[kMaxLineWords];
  for (uint32_t w = 0; w < shape.words; ++w) {
    uint32_t left = length - w * kLineWordBytes;
    words[w] = wordOfFirst(name.bytes + w * kLineWordBytes, left < kLineWordBytes ? left : kLineWordBytes);
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
  uint32_t line = 0;
  Walk walk = Walk::tooLong;
  if (!index.tables[length].lines && haveSharedTable(length)) {
    walk = walkSharedChain(bytes, shape, line);
    index.walkTooLong[length] = walk == Walk::tooLong;
  }
  if (walk == Walk::tooLong) {
    if (!haveTable(length)) return IndexAnswer::cannotTell;
    walk = firstLineIn(index.tables[length], bytes, shape, line);
  }
  if (walk == Walk::none) return IndexAnswer::none;
  description = descriptionAt(line);
  return IndexAnswer::found;
}

NameIndexUse nameIndexUse() {
  NameIndexUse use = {index.shared.bytes, 0, 0, index.shared.lines != nullptr};
  for (const Table& table : index.tables) {
    if (table.lines) {
      ++use.tables;
      use.tableBytes += table.bytes;
    }
    use.refused += table.refused;
  }
  return use;
}

uint32_t nameIndexBytes() { return nameIndexUse().tableBytes; }

}  // namespace converter
