// The name index. A name of k bytes (at most 14) matches exactly the lines of
// at least k bytes whose first k bytes, a to z folded, are the name's; so one
// hash table per name length, filled in file order with the first line of each
// k-byte prefix, answers a name in one probe or a few, whatever the shape of
// the list. A table is built the first time a name of its length comes (a
// packet uses a few lengths), in one pass over the stored lines themselves:
// nothing is kept for a line but its table entries.
#include "converter/name_index.h"

#include "converter/description_list.h"
#include "platform/heap.h"

namespace converter {

using textio::TextView;

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first bytes are its low bits");

// A prefix is read, hashed and compared a machine word at a time: 2 words on
// a 64-bit machine, 4 on DOS, over the 16 bytes after a line's length byte.
using KeyWord = uintptr_t;
constexpr uint32_t kWordBytes = sizeof(KeyWord);
constexpr uint32_t kPrefixBytes = 16;
constexpr uint32_t kMaxWords = kPrefixBytes / kWordBytes;
static_assert(kPrefixBytes % kWordBytes == 0 && kPrefixBytes >= kMatchWidth);

// A short line's words reach past it, into the heap (loading stops while fewer
// than kLowMemoryGuard bytes are free, before a line of at most 1 + 255):
// every use masks them to the name's length, and no table holds a line
// shorter than its names.
static_assert(kLowMemoryGuard - (1 + 255) >= 1 + kPrefixBytes);

constexpr KeyWord kOnes = ~KeyWord{0} / 0xFF;  // 0x01 in every byte
constexpr KeyWord kCaseBits = kOnes * 0x20;
constexpr KeyWord kMultiplier = kWordBytes == 8 ? static_cast<KeyWord>(0x9E3779B97F4A7C15ull) : 0x9E3779B1u;

// kMasks.of[n]: every bit of a prefix's first n bytes (`prefix`), and the same
// without the case bit 0x20 (`caseless`). Two prefixes that are equal once
// folded are equal under `caseless`, so the hash takes the bytes as they are.
struct PrefixMask {
  KeyWord prefix[kMaxWords];
  KeyWord caseless[kMaxWords];
};
constexpr auto kMasks = [] {
  struct {
    PrefixMask of[kMatchWidth + 1];
  } masks = {};
  for (uint32_t n = 0; n <= kMatchWidth; ++n)
    for (uint32_t i = 0; i < n; ++i) masks.of[n].prefix[i / kWordBytes] |= KeyWord{0xFF} << (8 * (i % kWordBytes));
  for (PrefixMask& mask : masks.of)
    for (uint32_t w = 0; w < kMaxWords; ++w) mask.caseless[w] = mask.prefix[w] & ~kCaseBits;
  return masks;
}();

// The words a prefix of `length` bytes takes; the count is fixed for each
// table, so that its pass over the lines has no loop over words.
uint32_t wordsFor(uint32_t length) { return (length + kWordBytes - 1) / kWordBytes; }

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

template <uint32_t kWords>
struct Prefix {
  KeyWord words[kWords];
};

KeyWord wordAt(const uint8_t* bytes) {
  KeyWord word;
  textio::copyBytes(reinterpret_cast<uint8_t*>(&word), bytes, kWordBytes);
  return word;
}

template <uint32_t kWords>
[[gnu::always_inline]] inline Prefix<kWords> prefixAt(const uint8_t* bytes) {
  Prefix<kWords> prefix;
  for (uint32_t w = 0; w < kWords; ++w) prefix.words[w] = wordAt(bytes + w * kWordBytes);
  return prefix;
}

// A word of the first `count` bytes at `bytes` (1 to kWordBytes), zero above
// them, read without a byte past them: as small copies are made, two loads of
// half a word that overlap, or for fewer bytes than that three of one byte.
// No copy through memory, which the loads of the words would wait for.
KeyWord wordOfFirst(const uint8_t* bytes, uint32_t count) {
  using HalfWord = UnsignedOfSize<kWordBytes / 2>::Type;
  constexpr uint32_t kHalf = sizeof(HalfWord);
  if (count >= kHalf) {
    HalfWord low, high;
    textio::copyBytes(reinterpret_cast<uint8_t*>(&low), bytes, kHalf);
    textio::copyBytes(reinterpret_cast<uint8_t*>(&high), bytes + count - kHalf, kHalf);
    return KeyWord{low} | KeyWord{high} << (8 * (count - kHalf));
  }
  return KeyWord{bytes[0]} | KeyWord{bytes[count / 2]} << (8 * (count / 2)) | KeyWord{bytes[count - 1]} << (8 * (count - 1));
}

// A name's first `length` bytes (at most kWords words of them) as words.
template <uint32_t kWords>
Prefix<kWords> prefixOfName(const uint8_t* bytes, uint32_t length) {
  Prefix<kWords> prefix;
  for (uint32_t w = 0; w < kWords; ++w) {
    uint32_t left = length - w * kWordBytes;
    prefix.words[w] = wordOfFirst(bytes + w * kWordBytes, left < kWordBytes ? left : kWordBytes);
  }
  return prefix;
}

// a to z take away 0x20 in every byte at once: a byte below 0x80 is a small
// letter when its low seven bits, plus 0x80 - 'a', have the top bit set and,
// plus 0x7F - 'z', do not (no carry reaches the next byte).
KeyWord foldedWord(KeyWord bytes) {
  KeyWord low = bytes & (kOnes * 0x7F);
  KeyWord small = ((low + kOnes * (0x80 - 'a')) ^ (low + kOnes * (0x7F - 'z'))) & ~bytes & (kOnes * 0x80);
  return bytes ^ (small >> 2);
}

template <uint32_t kWords>
[[gnu::always_inline]] inline Prefix<kWords> folded(Prefix<kWords> prefix) {
  for (KeyWord& word : prefix.words) word = foldedWord(word);
  return prefix;
}

// The top 32 bits of a multiplicative hash of the caseless words.
template <uint32_t kWords>
[[gnu::always_inline]] inline uint32_t caselessHash(const Prefix<kWords>& prefix, uint32_t length) {
  KeyWord hash = 0;
  for (uint32_t w = 0; w < kWords; ++w) hash = (hash + (prefix.words[w] & kMasks.of[length].caseless[w])) * kMultiplier;
  return static_cast<uint32_t>(hash >> (8 * kWordBytes - 32));
}

// Whether a line's first `length` bytes, folded, are the folded prefix given.
template <uint32_t kWords>
[[gnu::always_inline]] inline bool foldedPrefixIs(const uint8_t* lineBytes, const Prefix<kWords>& wanted,
                                                  uint32_t length) {
  Prefix<kWords> line = folded(prefixAt<kWords>(lineBytes));
  for (uint32_t w = 0; w < kWords; ++w)
    if ((line.words[w] ^ wanted.words[w]) & kMasks.of[length].prefix[w]) return false;
  return true;
}

// An entry is a tag byte from the hash, 0 where the entry is empty, and a line
// number (below 64081: 16 bits). The tags lie apart from the line numbers, so
// that a probe reads only tags, and the line of an entry whose tag is the
// hash's: a probe that meets another prefix seldom reads a line.
struct Table {
  uint8_t* tags;    ///< null until built
  uint16_t* lines;  ///< the line of each entry whose tag is not 0
  uint32_t size;    ///< entries
  uint32_t bytes;   ///< taken from the heap
  bool refused;     ///< it did not fit: names of this length are scanned
};
static_assert(kMaxDescriptionLines <= 0x10000);

// On a 64-bit machine every page of the heap costs its population: one and a
// half entries a line. On DOS every instruction counts: two entries a line,
// so that an empty entry comes sooner.
uint32_t entriesFor(uint32_t lines) { return kWordBytes == 8 ? lines + lines / 2 + 1 : 2 * lines + 1; }

// The hash's top bits choose the entry (for any table size), its second byte
// the tag.
uint32_t firstPlace(const Table& table, uint32_t hash) {
  return static_cast<uint32_t>((uint64_t{hash} * table.size) >> 32);
}
uint32_t nextPlace(const Table& table, uint32_t at) { return at + 1 == table.size ? 0 : at + 1; }
uint8_t tagOf(uint32_t hash) {
  uint8_t tag = static_cast<uint8_t>(hash >> 8);
  return tag == 0 ? 1 : tag;
}

struct NameIndex {
  uint32_t lines;
  uint32_t bytes;  ///< taken from the heap
  Table tables[kMatchWidth + 1];
};
NameIndex index = {};

bool makeRoomForTable(Table& table) {
  uint32_t size = entriesFor(index.lines);
  uint32_t bytes = size * (sizeof(uint16_t) + 1);
  int32_t freeBefore = platform::totalFreeMemory();
  uint8_t* memory = platform::heapAcquire(bytes);  // the line numbers first: the heap aligns them
  table.refused = !memory;
  if (!memory) return false;
  table.bytes = static_cast<uint32_t>(freeBefore - platform::totalFreeMemory());
  index.bytes += table.bytes;
  table.lines = reinterpret_cast<uint16_t*>(memory);
  table.tags = memory + size * sizeof(uint16_t);
  table.size = size;
  textio::fillBytes(table.tags, 0, size);
  return true;
}

// In file order, so that each prefix keeps the first line that has it.
template <uint32_t kWords>
[[gnu::noinline]] void fillTable(const Table& table, uint32_t length) {
  const uint8_t* heapStart = platform::heapAddressOf(0);
  uint32_t line = 0;
  for (uint32_t block = 0; block < kBlockCount; ++block) {
    SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.first; slot != run.end; slot += kSlotBytes, ++line) {
      const uint8_t* stored = storedLineFrom(heapStart, slot);
      if (stored[0] < length) continue;
      Prefix<kWords> prefix = prefixAt<kWords>(stored + 1);
      uint32_t hash = caselessHash(prefix, length);
      uint8_t tag = tagOf(hash);
      for (uint32_t at = firstPlace(table, hash);; at = nextPlace(table, at)) {
        if (table.tags[at] == 0) {
          table.tags[at] = tag;
          table.lines[at] = static_cast<uint16_t>(line);
          break;
        }
        if (table.tags[at] == tag && foldedPrefixIs(storedLineOf(table.lines[at]) + 1, folded(prefix), length))
          break;  // an earlier line has it
      }
    }
  }
}

// `name` is folded, and zero past its length.
template <uint32_t kWords>
IndexAnswer findInTable(const Table& table, const Prefix<kWords>& name, uint32_t length, TextView& description) {
  uint32_t hash = caselessHash(name, length);
  uint8_t tag = tagOf(hash);
  for (uint32_t at = firstPlace(table, hash); table.tags[at] != 0; at = nextPlace(table, at)) {
    if (table.tags[at] != tag) continue;
    const uint8_t* stored = storedLineOf(table.lines[at]);
    if (foldedPrefixIs(stored + 1, name, length)) {
      description = {stored + 1, stored[0]};
      return IndexAnswer::found;
    }
  }
  return IndexAnswer::none;
}

bool haveTable(uint32_t length) {
  Table& table = index.tables[length];
  if (table.tags) return true;
  if (table.refused || !makeRoomForTable(table)) return false;
  switch (wordsFor(length)) {
    case 1: fillTable<1>(table, length); break;
    case 2: fillTable<2>(table, length); break;
    case 3: if constexpr (kMaxWords >= 3) fillTable<3>(table, length); break;
    default: if constexpr (kMaxWords >= 4) fillTable<4>(table, length); break;
  }
  return true;
}

template <uint32_t kWords>
IndexAnswer findName(const Table& table, const uint8_t* name, uint32_t length, TextView& description) {
  return findInTable(table, folded(prefixOfName<kWords>(name, length)), length, description);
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
  if (!haveTable(length)) return IndexAnswer::cannotTell;

  const Table& table = index.tables[length];
  switch (wordsFor(length)) {
    case 1: return findName<1>(table, name.bytes, length, description);
    case 2: return findName<2>(table, name.bytes, length, description);
    case 3: if constexpr (kMaxWords >= 3) return findName<3>(table, name.bytes, length, description); break;
    default: if constexpr (kMaxWords >= 4) return findName<4>(table, name.bytes, length, description); break;
  }
  return IndexAnswer::cannotTell;
}

NameIndexUse nameIndexUse() {
  NameIndexUse use = {0, 0, 0};
  for (const Table& table : index.tables) {
    if (table.tags) {
      ++use.tables;
      use.tableBytes += table.bytes;
    }
    use.refused += table.refused;
  }
  return use;
}

uint32_t nameIndexBytes() { return index.bytes; }

}  // namespace converter
