// The check's findings. A key is hashed by multiplying each of its words by a
// random odd word of this run's and keeping the top bits of the sum: for any
// two keys, however chosen, the chance that they share a bucket is at most
// two in the buckets' number, so that no packet or list can be made to fill
// one (the keys are folded as the matching folds: a to z alone). The buckets
// grow to one a finding, and are made only when a lookup needs them: a key
// that comes after every one so far is none of them, so that a packet whose
// names come in the report's order is kept as a list, in that order, without
// a lookup, and its report takes the list as it is. Any other is sorted once:
// in the 64-bit programs by a radix sort of an array of them, a pass for each
// few bytes that not all keys share (as many as make 256 values between
// them), the last first; in the DOS programs, and where there is no memory
// for the array, by merging the list's runs, which needs none.
#include "converter/findings.h"

#include "platform/index_memory.h"
#include "platform/run_seed.h"
#include "textio/bytes.h"

namespace converter {

using textio::TextView;

namespace {

// From the memory beside the heap that the name index takes its tables from
// too, a piece at a time, as the findings come.
constexpr uint32_t kPieceBytes = 16384;
constexpr uint32_t kAlignment = sizeof(void*);
constexpr uint32_t kWordBits = 8 * kLineWordBytes;
constexpr uint32_t kByteValues = 256;
constexpr uint32_t kFirstBucketBits = 8;
// The 64-bit programs sort in arrays, whose loads need not wait on each
// other as a list's do; the DOS programs, whose size counts, sort the list.
constexpr bool kSortInArrays = textio::kRoomForInlinePaths;
constexpr uint32_t kAhead = 8;  // findings asked for before their turn in a pass over an array or the buckets

struct FindingsState {
  uint8_t* free;      ///< the next byte of the current piece
  uint32_t left;      ///< bytes left in it
  Finding** buckets;  ///< null until a lookup needs them, and once sorted
  uint32_t bucketBits;
  uint32_t count;
  Finding* first;     ///< where there are no buckets: the list, in the order found (once sorted, of the keys)
  Finding* last;      ///< the last one found
  Finding** sortedArray;  ///< where the sort had memory for its arrays
  LineWord multipliers[kKeyWords];
  bool outOfOrder;    ///< a key came before one smaller than itself: last is not the greatest
  bool bucketsAtMost; ///< no memory for more
  bool sorted;
  bool overflowed;
};
FindingsState findings = {};

uint32_t aligned(uint32_t bytes) { return (bytes + kAlignment - 1) & ~(kAlignment - 1); }

void usePiece(uint8_t* piece, uint32_t bytes) {
  uint32_t skip = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(piece) & (kAlignment - 1));
  findings.free = piece + skip;
  findings.left = bytes > skip ? bytes - skip : 0;
}

// A whole piece, or where there is no such room any more, just what is asked for.
[[gnu::noinline]] bool takePiece(uint32_t least) {
  const uint32_t tries[] = {kPieceBytes > least ? kPieceBytes : least, least};
  for (uint32_t bytes : tries) {
    bytes += kAlignment;
    if (uint8_t* piece = platform::acquireIndexMemory(bytes)) {
      usePiece(piece, bytes);
      return true;
    }
  }
  return false;
}

// Memory given up (the buckets a wider table replaced), its pages already
// written: the findings' from here on, where it holds more than is left.
void recycle(uint8_t* memory, uint32_t bytes) {
  if (bytes > findings.left) usePiece(memory, bytes);
}

// Memory that, refused, loses no finding: no overflow to report.
uint8_t* memoryIfAny(uint32_t bytes) {
  bool overflowed = findings.overflowed;
  uint8_t* memory = findingsMemory(bytes);
  findings.overflowed = overflowed;
  return memory;
}

// Each finding once, in the list's order or the buckets'; `each` may link it
// elsewhere.
template <typename Each>
void forEachFinding(Each each) {
  if (!findings.buckets) {
    for (Finding *at = findings.first, *next; at; at = next) {
      next = at->next;
      each(at);
    }
    return;
  }
  Finding** end = findings.buckets + (1u << findings.bucketBits);
  for (Finding** bucket = findings.buckets; bucket != end; ++bucket) {
    if (static_cast<uint32_t>(end - bucket) > kAhead && bucket[kAhead]) __builtin_prefetch(bucket[kAhead]);
    for (Finding *at = *bucket, *next; at; at = next) {
      next = at->next;
      each(at);
    }
  }
}

// ---- The buckets.

// Random odd words from the run's seed (xorshift32), a word of each size.
void chooseMultipliers() {
  uint32_t state = platform::runSeed() | 1;
  for (LineWord& multiplier : findings.multipliers) {
    multiplier = 0;
    for (uint32_t half = 0; half < kLineWordBytes / 4; ++half) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      multiplier = multiplier << 16 << 16 | state;
    }
    multiplier |= 1;
  }
}

Finding** bucketIn(Finding** buckets, uint32_t bits, const LineWord* words) {
  LineWord sum = 0;
  for (uint32_t w = 0; w < kKeyWords; ++w) sum += words[w] * findings.multipliers[w];
  return buckets + (sum >> (kWordBits - bits));
}

Finding** bucketOf(const LineWord* words) { return bucketIn(findings.buckets, findings.bucketBits, words); }

// Buckets of `bits` for every finding so far, or, where there is no memory
// for them, the ones there were (none: the list is walked). The list's
// order is given up: the report sorts.
void linkBuckets(uint32_t bits) {
  uint32_t bytes = static_cast<uint32_t>(sizeof(Finding*)) << bits;
  Finding** table = reinterpret_cast<Finding**>(memoryIfAny(bytes));
  findings.bucketsAtMost = !table;
  if (!table) return;
  textio::fillBytes(reinterpret_cast<uint8_t*>(table), 0, bytes);
  if (!findings.buckets) chooseMultipliers();
  forEachFinding([&](Finding* at) {
    Finding** bucket = bucketIn(table, bits, at->keyWords);
    at->next = *bucket;
    *bucket = at;
  });
  if (findings.buckets) recycle(reinterpret_cast<uint8_t*>(findings.buckets), sizeof(Finding*) << findings.bucketBits);
  findings.buckets = table;
  findings.bucketBits = bits;
  findings.first = nullptr;
}

void haveBuckets() {
  uint32_t bits = kFirstBucketBits;
  while (findings.count > 1u << bits) ++bits;
  linkBuckets(bits);
}

bool sameKey(const Finding& finding, const MatchKey& key) {
  for (uint32_t w = 0; w < kKeyWords; ++w)
    if (finding.keyWords[w] != key.words[w]) return false;
  return true;
}

LineWord bigEndian(LineWord word) {
  if constexpr (sizeof(LineWord) == 8) return static_cast<LineWord>(__builtin_bswap64(word));
  return static_cast<LineWord>(__builtin_bswap32(static_cast<uint32_t>(word)));
}

// Whether the key of `later` comes after the key of `earlier` in the report's
// order, their words before `from` being the same.
bool comesAfter(const LineWord* earlier, const LineWord* later, uint32_t from = 0) {
  for (uint32_t w = from; w < kKeyWords; ++w)
    if (earlier[w] != later[w]) return bigEndian(later[w]) > bigEndian(earlier[w]);
  return false;
}

Finding* makeFinding(const MatchKey& key, TextView name, FindingKind kind) {
  uint32_t nameLength = name.length < 255 ? name.length : 255;
  uint32_t kept = nameLength <= kMatchWidth && !key.folded ? 0 : nameLength;
  uint8_t* memory = findingsMemory(static_cast<uint32_t>(__builtin_offsetof(Finding, name)) + kept);
  if (!memory) return nullptr;
  Finding* made = reinterpret_cast<Finding*>(memory);
  made->next = nullptr;
  for (uint32_t w = 0; w < kKeyWords; ++w) made->keyWords[w] = key.words[w];
  made->elsewhere = kNoLine;
  made->gets = 0;
  made->kind = kind;
  made->keptLength = static_cast<uint8_t>(kept);
  textio::copyLineBytes(made->name, name.bytes, kept);
  return made;
}

// ---- The sort. Its columns, the least significant first: the key's bytes
// from the last (its length) on.

uint8_t columnOf(const Finding& finding, uint32_t column) {
  return reinterpret_cast<const uint8_t*>(finding.keyWords)[kKeyLengthByte - column];
}

// The digits of the sort: runs of columns whose values, less the lowest,
// make at most 256 between them; a column that all keys share is in none.
struct Digits {
  uint8_t lowest[kKeyBytes];
  uint8_t highest[kKeyBytes];
  uint16_t weight[kKeyBytes];
  uint8_t from[kKeyBytes];  ///< each digit's first column
  uint8_t to[kKeyBytes];    ///< and one past its last
  uint32_t count;
};

void startDigits(Digits& digits) {
  textio::fillBytes(digits.lowest, 0xFF, kKeyBytes);
  textio::fillBytes(digits.highest, 0, kKeyBytes);
}

void noteColumns(Digits& digits, const Finding& finding) {
  for (uint32_t column = 0; column < kKeyBytes; ++column) {
    uint8_t value = columnOf(finding, column);
    if (value < digits.lowest[column]) digits.lowest[column] = value;
    if (value > digits.highest[column]) digits.highest[column] = value;
  }
}

void chooseDigits(Digits& digits) {
  digits.count = 0;
  uint32_t values = kByteValues + 1;  // of the digit being made
  for (uint32_t column = 0; column < kKeyBytes; ++column) {
    uint32_t range = digits.highest[column] - digits.lowest[column] + 1u;
    if (range == 1) continue;
    if (values * range > kByteValues) {
      digits.from[digits.count++] = static_cast<uint8_t>(column);
      values = 1;
    }
    digits.weight[column] = static_cast<uint16_t>(values);
    digits.to[digits.count - 1] = static_cast<uint8_t>(column + 1);
    values *= range;
  }
}

uint32_t digitOf(const Finding& finding, const Digits& digits, uint32_t digit) {
  uint32_t value = 0;
  for (uint32_t column = digits.from[digit]; column < digits.to[digit]; ++column)
    value += (columnOf(finding, column) - digits.lowest[column]) * digits.weight[column];
  return value;
}

// Deals `from` out into `to` by `digit`, each value's in the order they had,
// its values' counts in `counts`; counts the next digit's values on the way.
void dealOut(Finding** from, Finding** to, const Digits& digits, uint32_t digit, uint32_t* counts, uint32_t* next) {
  uint32_t start = 0;
  for (uint32_t value = 0; value < kByteValues; ++value) {
    uint32_t values = counts[value];
    counts[value] = start;
    start += values;
  }
  bool counting = digit + 1 < digits.count;
  if (counting) textio::fillBytes(reinterpret_cast<uint8_t*>(next), 0, kByteValues * sizeof(uint32_t));
  for (uint32_t i = 0; i < findings.count; ++i) {
    if (i + kAhead < findings.count) __builtin_prefetch(from[i + kAhead]);
    Finding* finding = from[i];
    to[counts[digitOf(*finding, digits, digit)]++] = finding;
    if (counting) ++next[digitOf(*finding, digits, digit + 1)];
  }
}

void sortArray(Finding** from, Finding** to, uint32_t* counts, Digits& digits) {
  uint32_t i = 0;
  forEachFinding([&](Finding* at) {
    from[i++] = at;
    noteColumns(digits, *at);
  });
  chooseDigits(digits);
  uint32_t* next = counts + kByteValues;
  textio::fillBytes(reinterpret_cast<uint8_t*>(counts), 0, kByteValues * sizeof(uint32_t));
  for (i = 0; i < findings.count && digits.count > 0; ++i) {
    if (i + kAhead < findings.count) __builtin_prefetch(from[i + kAhead]);
    ++counts[digitOf(*from[i], digits, 0)];
  }
  for (uint32_t digit = 0; digit < digits.count; ++digit) {
    dealOut(from, to, digits, digit, counts, next);
    Finding** dealt = to;
    to = from;
    from = dealt;
    uint32_t* counted = next;
    next = counts;
    counts = counted;
  }
  findings.sortedArray = from;
}

// The runs of 1, 2, 4 ... findings of the list merged in pairs until one is
// left: no memory but the list's, n log2 n compares, each from the first
// word in which not all keys are the same.
void sortList() {
  Finding* list = nullptr;
  LineWord differing[kKeyWords] = {};
  forEachFinding([&](Finding* at) {
    for (uint32_t w = 0; w < kKeyWords; ++w) differing[w] |= at->keyWords[w] ^ findings.last->keyWords[w];
    at->next = list;
    list = at;
  });
  uint32_t shared = 0;
  while (shared + 1 < kKeyWords && differing[shared] == 0) ++shared;
  findings.buckets = nullptr;
  for (uint32_t run = 1;; run *= 2) {
    Finding* rest = list;
    Finding** tail = &list;
    uint32_t merges = 0;
    for (; rest; ++merges) {
      Finding* a = rest;
      Finding* b = a;
      uint32_t aLeft = 0, bLeft = run;
      while (b && aLeft < run) {
        b = b->next;
        ++aLeft;
      }
      while (aLeft > 0 || (bLeft > 0 && b)) {
        bool fromA = aLeft > 0 && (bLeft == 0 || !b || !comesAfter(b->keyWords, a->keyWords, shared));
        Finding* taken = fromA ? a : b;
        if (fromA) {
          a = a->next;
          --aLeft;
        } else {
          b = b->next;
          --bLeft;
        }
        *tail = taken;
        tail = &taken->next;
      }
      rest = b;
    }
    *tail = nullptr;
    if (merges <= 1) break;
  }
  findings.first = list;
}

// Two arrays of a pointer a finding, one the buckets, no longer needed, where
// they hold as many (they are read once, into the first, before they are
// written), and the counts of a digit's values and of the next one's.
void sortFindings() {
  if constexpr (!kSortInArrays) return sortList();
  uint32_t bytes = findings.count * static_cast<uint32_t>(sizeof(Finding*));
  uint32_t countsBytes = 2 * kByteValues * static_cast<uint32_t>(sizeof(uint32_t));
  uint32_t bucketBytes = findings.buckets ? static_cast<uint32_t>(sizeof(Finding*)) << findings.bucketBits : 0;
  Finding** from = reinterpret_cast<Finding**>(memoryIfAny(bytes));
  uint32_t* counts = from ? reinterpret_cast<uint32_t*>(memoryIfAny(countsBytes)) : nullptr;
  Finding** to = nullptr;
  if (counts) to = bucketBytes >= bytes ? findings.buckets : reinterpret_cast<Finding**>(memoryIfAny(bytes));
  if (!to) return sortList();
  Digits digits = {};  // a column that all keys share, among a digit's, weighs 0
  startDigits(digits);
  sortArray(from, to, counts, digits);
}

}  // namespace

MatchKey keyOf(TextView name) {
  MatchKey key;
  uint32_t length = name.length < kMatchWidth ? name.length : kMatchWidth;
  key.length = static_cast<uint8_t>(length);
  LineWord smallLetters = 0;
  for (uint32_t w = 0, at = 0; w < kKeyWords; ++w, at += kLineWordBytes) {
    LineWord word = 0;
    if (length > at) {
      uint32_t bytes = length - at;
      LineWord mask = bytes >= kLineWordBytes ? ~LineWord{0} : (LineWord{1} << (8 * bytes)) - 1;
      word = lineWordAt(name.bytes + at) & mask;
    }
    LineWord small = bytesBetween<'a', 'z'>(word) >> 2;  // 0x20 in each: the capital is 0x20 less
    smallLetters |= small;
    key.words[w] = word ^ small;
  }
  key.words[kKeyWords - 1] |= static_cast<LineWord>(length) << (kWordBits - 8);
  key.folded = smallLetters != 0;
  return key;
}

void startFindings(uint8_t* spare, uint32_t spareBytes) {
  findings = {};
  usePiece(spare, spareBytes);
}

uint8_t* findingsMemory(uint32_t bytes) {
  bytes = aligned(bytes);
  if (bytes > findings.left && !takePiece(bytes)) {
    findings.overflowed = true;
    return nullptr;
  }
  uint8_t* given = findings.free;
  findings.free += bytes;
  findings.left -= bytes;
  return given;
}

Finding* addFinding(const MatchKey& key, TextView name, FindingKind kind, bool& added) {
  added = false;
  bool inOrder = !findings.outOfOrder && (!findings.last || comesAfter(findings.last->keyWords, key.words));
  if (!inOrder)
    if (Finding* found = findingOf(key)) return found;
  Finding* made = makeFinding(key, name, kind);
  if (!made) return nullptr;
  findings.outOfOrder = findings.outOfOrder || !inOrder;
  ++findings.count;
  added = true;
  if (!findings.buckets) {
    if (findings.last) findings.last->next = made;
    else findings.first = made;
    findings.last = made;
    return made;
  }
  findings.last = made;
  Finding** bucket = bucketOf(key.words);
  made->next = *bucket;
  *bucket = made;
  if (findings.count > 1u << findings.bucketBits && !findings.bucketsAtMost) linkBuckets(findings.bucketBits + 1);
  return made;
}

Finding* findingOf(const MatchKey& key) {
  if (findings.sorted) return nullptr;
  if (!findings.buckets && !findings.bucketsAtMost && findings.count > 0) haveBuckets();
  Finding* at = findings.buckets ? *bucketOf(key.words) : findings.first;  // no memory for buckets: the list
  while (at && !sameKey(*at, key)) at = at->next;
  return at;
}

FindingsInOrder sortedFindings() {
  if (!findings.sorted && (findings.outOfOrder || findings.buckets)) sortFindings();
  findings.sorted = true;
  findings.buckets = nullptr;
  return {findings.sortedArray, findings.count, findings.first};
}

bool findingsOverflowed() { return findings.overflowed; }

}  // namespace converter
