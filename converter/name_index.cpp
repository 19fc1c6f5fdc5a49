// The name index. Every stored line gets a key: its first 14 bytes with a to z
// folded, zero past its end, and its length. A name of k bytes matches exactly
// the lines whose key has at least k bytes and whose first k bytes are the
// name's, so one hash table per name length, filled in file order with the
// first line of each k-byte prefix, answers a name in one probe or a few.
// A table is built the first time a name of its length comes: a packet uses
// a few lengths, and each table costs one pass over the keys.
#include "converter/name_index.h"

#include "converter/description_list.h"
#include "platform/heap.h"

namespace converter {

using textio::TextView;

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first bytes are its low bits");

// A key is folded, hashed and compared a machine word at a time: 2 words on a
// 64-bit machine, 4 on DOS. It is kKeyBytes: its bytes (the length in the
// byte after the 14th), then the line's slot (where it is stored), so that a
// lookup hands the line over without finding its block; on DOS then for w
// from 1 the hash of its first w words, so that a table's pass over the keys
// hashes one word a line (with two words, that is one multiplication).
using KeyWord = uintptr_t;
constexpr uint32_t kWordBytes = sizeof(KeyWord);
constexpr uint32_t kPrefixBytes = 16;
constexpr uint32_t kKeyWords = kPrefixBytes / kWordBytes;
constexpr uint32_t kLengthAt = kMatchWidth;
constexpr uint32_t kSlotAt = kPrefixBytes;
constexpr bool kHashesStored = kKeyWords > 2;
constexpr uint32_t kHashesAt = kPrefixBytes;  // the hash of no words, always 0, is not kept: the slot is there
constexpr uint32_t kKeyBytes = kHashesStored ? kHashesAt + kKeyWords * kWordBytes : kSlotAt + 8;
static_assert(kPrefixBytes % kWordBytes == 0 && kLengthAt < kPrefixBytes);
static_assert(kSlotAt + kSlotBytes <= (kHashesStored ? kHashesAt + kWordBytes : kKeyBytes));

// A table entry holds a line number, below 64081 and so never 0xFFFF. Where
// memory is plenty (a 64-bit machine) it holds 16 bits of the hash as well,
// so that a probe that meets another prefix rarely reads that line's key.
constexpr bool kTagged = kWordBytes == 8;
template <bool kWithTag>
struct EntryType {
  using Type = uint16_t;
};
template <>
struct EntryType<true> {
  using Type = uint32_t;
};
using TableEntry = EntryType<kTagged>::Type;
constexpr TableEntry kEmpty = static_cast<TableEntry>(~TableEntry{0});
constexpr uint32_t kLineBits = 0xFFFF;
static_assert(kMaxDescriptionLines <= kLineBits);

constexpr KeyWord kOnes = ~KeyWord{0} / 0xFF;  // 0x01 in every byte
constexpr KeyWord kMultiplier = kWordBytes == 8 ? static_cast<KeyWord>(0x9E3779B97F4A7C15ull) : 0x9E3779B1u;

// The tag is taken from bits below those that choose the entry (at most 18).
TableEntry entryOf(uint32_t line, KeyWord hash) {
  if constexpr (kTagged) return static_cast<TableEntry>((hash >> 16 & 0xFFFF) << 16 | line);
  return static_cast<TableEntry>(line);
}
uint32_t lineOf(TableEntry entry) { return entry & kLineBits; }
bool mayHold(TableEntry entry, KeyWord hash) {
  if constexpr (kTagged) return entry >> 16 == (hash >> 16 & 0xFFFF);
  return true;
}

// kKeyMasks.of[n]: every bit of a key's first n bytes.
struct KeyMask {
  KeyWord words[kKeyWords];
};
constexpr auto kKeyMasks = [] {
  struct {
    KeyMask of[kMatchWidth + 1];
  } masks = {};
  for (uint32_t n = 0; n <= kMatchWidth; ++n)
    for (uint32_t i = 0; i < n; ++i) masks.of[n].words[i / kWordBytes] |= KeyWord{0xFF} << (8 * (i % kWordBytes));
  return masks;
}();

struct Table {
  TableEntry* entries;  ///< null until built
  uint32_t last;        ///< the number of entries less one (a power of two less one)
  uint8_t shift;        ///< a hash shifted right by this is an entry's place
  bool refused;         ///< it did not fit: names of this length are scanned
};

struct NameIndex {
  bool pending;   ///< the list is loaded, the keys are not made yet
  uint8_t* keys;  ///< kKeyBytes a line, in line order; null: no index
  uint32_t lines;
  uint32_t bytes;                           ///< taken from the heap
  uint32_t linesAtLeast[kMatchWidth + 1];   ///< lines with at least n bytes
  Table tables[kMatchWidth + 1];
};
NameIndex index = {};

KeyWord wordAt(const uint8_t* bytes) {
  KeyWord word;
  textio::copyBytes(reinterpret_cast<uint8_t*>(&word), bytes, kWordBytes);
  return word;
}

void putWord(uint8_t* bytes, KeyWord word) { textio::copyBytes(bytes, reinterpret_cast<const uint8_t*>(&word), kWordBytes); }

// a to z take away 0x20 in every byte at once: a byte below 0x80 is a small
// letter when its low seven bits, plus 0x80 - 'a', have the top bit set and,
// plus 0x7F - 'z', do not (no carry reaches the next byte).
KeyWord foldedWord(KeyWord bytes) {
  KeyWord low = bytes & (kOnes * 0x7F);
  KeyWord small = ((low + kOnes * (0x80 - 'a')) ^ (low + kOnes * (0x7F - 'z'))) & ~bytes & (kOnes * 0x80);
  return bytes ^ (small >> 2);
}

// The same fold a byte at a time, for a name's few bytes.
constexpr auto kFolded = [] {
  struct {
    uint8_t of[256];
  } folded = {};
  for (uint32_t byte = 0; byte < 256; ++byte)
    folded.of[byte] = static_cast<uint8_t>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte);
  return folded;
}();

uint32_t wordsFor(uint32_t bytes) { return (bytes + kWordBytes - 1) / kWordBytes; }

const uint8_t* keyOf(uint32_t line) { return index.keys + line * kKeyBytes; }

// A stored line is its length byte and its bytes; the key reads whole words
// from the bytes and folds them. A short line's last words reach past it, into
// the heap (loading stops while fewer than kLowMemoryGuard bytes are free,
// before a line of at most 1 + 255), and its key past its length holds
// whatever lay there: every use masks a key to the length of the name it is
// compared with, and a table holds no line shorter than its names.
static_assert(kLowMemoryGuard - (1 + 255) >= 1 + kPrefixBytes);

[[gnu::noinline]] void putKey(uint8_t* key, const uint8_t* slot, const uint8_t* stored,
                              uint32_t (&linesOfLength)[kMatchWidth + 1]) {
  uint32_t length = stored[0] < kMatchWidth ? stored[0] : kMatchWidth;
  textio::copyBytes(key + kSlotAt, slot, kSlotBytes);
  KeyWord hash = 0;
  for (uint32_t w = 0; w < kKeyWords; ++w) {
    KeyWord word = foldedWord(wordAt(stored + 1 + w * kWordBytes));
    putWord(key + w * kWordBytes, word);
    if constexpr (kHashesStored) {
      if (w > 0) putWord(key + kHashesAt + w * kWordBytes, hash);
      if (w + 1 < kKeyWords) hash = (hash + word) * kMultiplier;
    }
  }
  key[kLengthAt] = static_cast<uint8_t>(length);
  ++linesOfLength[length];
}

void putKeys() {
  uint32_t linesOfLength[kMatchWidth + 1] = {};  ///< lines with exactly n bytes (14: at least)
  const uint8_t* heapStart = platform::heapAddressOf(0);
  uint8_t* key = index.keys;
  for (uint32_t block = 0; block < kBlockCount; ++block) {
    SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.first; slot != run.end; slot += kSlotBytes, key += kKeyBytes)
      putKey(key, slot, storedLineFrom(heapStart, slot), linesOfLength);
  }
  uint32_t atLeast = 0;
  for (uint32_t n = kMatchWidth + 1; n-- > 0;) {
    atLeast += linesOfLength[n];
    index.linesAtLeast[n] = atLeast;
  }
}

uint8_t* takeFromHeap(uint32_t bytes) {
  uint8_t* memory = platform::heapAcquire(bytes);
  if (memory) index.bytes += bytes;
  return memory;
}

// Twice as many entries as lines long enough, so that a probe rarely goes on.
bool makeRoomForTable(Table& table, uint32_t length) {
  uint8_t bits = 1;
  while ((1u << bits) < 2 * index.linesAtLeast[length]) ++bits;
  uint32_t size = 1u << bits;
  uint8_t* memory = takeFromHeap(size * sizeof(TableEntry));
  table.refused = !memory;
  if (!memory) return false;
  textio::fillBytes(memory, 0xFF, size * sizeof(TableEntry));
  table.entries = reinterpret_cast<TableEntry*>(memory);
  table.last = size - 1;
  table.shift = static_cast<uint8_t>(8 * kWordBytes - bits);
  return true;
}

// The first `length` bytes of a key (1 to 14) as words, the last one masked;
// the word count is fixed, so that a table's pass over the keys has no loop
// over words.
template <uint32_t kWords>
struct Prefix {
  KeyWord words[kWords];
};

template <uint32_t kWords>
[[gnu::always_inline]] inline Prefix<kWords> prefixOf(const uint8_t* key, KeyWord lastMask) {
  Prefix<kWords> prefix;
  for (uint32_t w = 0; w + 1 < kWords; ++w) prefix.words[w] = wordAt(key + w * kWordBytes);
  prefix.words[kWords - 1] = wordAt(key + (kWords - 1) * kWordBytes) & lastMask;
  return prefix;
}

template <uint32_t kWords>
[[gnu::always_inline]] inline bool operator==(const Prefix<kWords>& a, const Prefix<kWords>& b) {
  for (uint32_t w = 0; w < kWords; ++w)
    if (a.words[w] != b.words[w]) return false;
  return true;
}


// Word by word, so that most keys that differ are told apart by their first word.
template <uint32_t kWords>
[[gnu::always_inline]] inline bool samePrefix(const uint8_t* a, const uint8_t* b, KeyWord lastMask) {
  for (uint32_t w = 0; w + 1 < kWords; ++w)
    if (wordAt(a + w * kWordBytes) != wordAt(b + w * kWordBytes)) return false;
  return ((wordAt(a + (kWords - 1) * kWordBytes) ^ wordAt(b + (kWords - 1) * kWordBytes)) & lastMask) == 0;
}

// The hash of a key's first w whole words (none: 0).
KeyWord wholeWordsHash(const uint8_t* key, uint32_t words) {
  if (words == 0) return 0;
  if constexpr (kHashesStored) return wordAt(key + kHashesAt + words * kWordBytes);
  return wordAt(key) * kMultiplier;
}

// In file order, so that each prefix keeps the first line that has it.
template <uint32_t kWords>
[[gnu::noinline]] void fillTable(const Table& table, uint32_t length) {
  const KeyWord lastMask = kKeyMasks.of[length].words[kWords - 1];
  TableEntry* const entries = table.entries;
  const uint8_t* key = index.keys;
  for (uint32_t line = 0; line < index.lines; ++line, key += kKeyBytes) {
    if (key[kLengthAt] < length) continue;
    KeyWord last = wordAt(key + (kWords - 1) * kWordBytes) & lastMask;
    KeyWord hash = (wholeWordsHash(key, kWords - 1) + last) * kMultiplier;
    uint32_t at = static_cast<uint32_t>(hash >> table.shift);
    for (; entries[at] != kEmpty; at = (at + 1) & table.last)
      if (mayHold(entries[at], hash) && samePrefix<kWords>(keyOf(lineOf(entries[at])), key, lastMask))
        break;  // an earlier line has it
    if (entries[at] == kEmpty) entries[at] = entryOf(line, hash);
  }
}

template <uint32_t kWords>
IndexAnswer findInTable(const Table& table, const uint8_t* wanted, uint32_t length, TextView& description) {
  const KeyWord lastMask = kKeyMasks.of[length].words[kWords - 1];
  Prefix<kWords> prefix = prefixOf<kWords>(wanted, lastMask);
  KeyWord hash = 0;
  for (uint32_t w = 0; w < kWords; ++w) hash = (hash + prefix.words[w]) * kMultiplier;
  for (uint32_t at = static_cast<uint32_t>(hash >> table.shift); table.entries[at] != kEmpty; at = (at + 1) & table.last) {
    TableEntry entry = table.entries[at];
    const uint8_t* key = keyOf(lineOf(entry));
    if (mayHold(entry, hash) && prefixOf<kWords>(key, lastMask) == prefix) {
      const uint8_t* stored = storedLineFrom(platform::heapAddressOf(0), key + kSlotAt);
      description = {stored + 1, stored[0]};
      return IndexAnswer::found;
    }
  }
  return IndexAnswer::none;
}

bool haveTable(uint32_t length) {
  Table& table = index.tables[length];
  if (table.entries) return true;
  if (table.refused || !makeRoomForTable(table, length)) return false;
  switch (wordsFor(length)) {
    case 1: fillTable<1>(table, length); break;
    case 2: fillTable<2>(table, length); break;
    case 3: if constexpr (kKeyWords >= 3) fillTable<3>(table, length); break;
    default: if constexpr (kKeyWords >= 4) fillTable<4>(table, length); break;
  }
  return true;
}

}  // namespace

void buildNameIndex() {
  index = {};
  index.pending = true;
}

IndexAnswer lookUpInIndex(TextView name, TextView& description) {
  if (index.pending) {  // the first lookup after loading
    index.pending = false;
    index.lines = descriptionCount();
    index.keys = takeFromHeap(index.lines * kKeyBytes);
    if (index.keys) putKeys();
  }
  if (!index.keys) return IndexAnswer::cannotTell;
  uint32_t length = name.length < kMatchWidth ? name.length : kMatchWidth;
  if (index.linesAtLeast[length] == 0) return IndexAnswer::none;
  if (length == 0) {  // every line matches the empty name
    description = descriptionAt(0);
    return IndexAnswer::found;
  }
  if (!haveTable(length)) return IndexAnswer::cannotTell;

  // The name's key: its first bytes, folded as the lines' keys are.
  KeyWord words[kKeyWords];
  for (KeyWord& word : words) word = 0;
  uint8_t* key = reinterpret_cast<uint8_t*>(words);
  for (uint32_t i = 0; i < length; ++i) key[i] = kFolded.of[name.bytes[i]];
  const Table& table = index.tables[length];
  switch (wordsFor(length)) {
    case 1: return findInTable<1>(table, key, length, description);
    case 2: return findInTable<2>(table, key, length, description);
    case 3: if constexpr (kKeyWords >= 3) return findInTable<3>(table, key, length, description); break;
    default: if constexpr (kKeyWords >= 4) return findInTable<4>(table, key, length, description); break;
  }
  return IndexAnswer::cannotTell;
}

NameIndexUse nameIndexUse() {
  NameIndexUse use = {index.keys ? index.lines * kKeyBytes : 0, 0, 0, 0};
  for (const Table& table : index.tables) {
    if (table.entries) {
      ++use.tables;
      use.tableBytes += (table.last + 1) * static_cast<uint32_t>(sizeof(TableEntry));
    }
    use.refused += table.refused;
  }
  return use;
}

uint32_t nameIndexBytes() { return index.bytes; }

}  // namespace converter
