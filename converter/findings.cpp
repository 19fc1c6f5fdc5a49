// The check's findings: an AVL tree over memory taken piece by piece.
#include "converter/findings.h"

#include "platform/heap.h"
#include "textio/bytes.h"

namespace converter {

using textio::TextView;

namespace {

// A piece of the heap at a time, so that the index, which builds its tables
// as names come, keeps the room it finds.
constexpr uint32_t kPieceBytes = 16384;
constexpr uint32_t kAlignment = sizeof(void*);

struct FindingsState {
  uint8_t* free;   ///< the next byte of the current piece
  uint32_t left;   ///< bytes left in it
  Finding* root;
  bool overflowed;
};
FindingsState findings = {};

uint32_t aligned(uint32_t bytes) { return (bytes + kAlignment - 1) & ~(kAlignment - 1); }

void usePiece(uint8_t* piece, uint32_t bytes) {
  uint32_t skip = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(piece) & (kAlignment - 1));
  findings.free = piece + skip;
  findings.left = bytes > skip ? bytes - skip : 0;
}

// Where less than a piece is left, only what is asked for: the rest stays the index's.
bool takePiece(uint32_t least) {
  uint32_t bytes = platform::totalFreeMemory() >= static_cast<int32_t>(kPieceBytes) ? kPieceBytes : least;
  if (bytes < least) bytes = least;
  bytes += kAlignment;
  uint8_t* piece = platform::heapAcquire(bytes);
  if (!piece) return false;
  usePiece(piece, bytes);
  return true;
}

int compareKeys(const MatchKey& a, const MatchKey& b) {
  uint8_t common = a.length < b.length ? a.length : b.length;
  int order = common ? __builtin_memcmp(a.bytes, b.bytes, common) : 0;
  return order != 0 ? order : a.length - b.length;
}

uint8_t heightOf(const Finding* at) { return at ? at->height : 0; }

void measure(Finding* at) {
  uint8_t less = heightOf(at->less), more = heightOf(at->more);
  at->height = static_cast<uint8_t>((less > more ? less : more) + 1);
}

// The child on one side takes `link`'s place, `link`'s node going below it.
void rotateUpLess(Finding** link) {
  Finding* top = *link;
  Finding* up = top->less;
  top->less = up->more;
  up->more = top;
  measure(top);
  measure(up);
  *link = up;
}

void rotateUpMore(Finding** link) {
  Finding* top = *link;
  Finding* up = top->more;
  top->more = up->less;
  up->less = top;
  measure(top);
  measure(up);
  *link = up;
}

// After an insertion below it: the subtree's sides differ by at most one again.
void rebalance(Finding** link) {
  Finding* at = *link;
  int balance = heightOf(at->less) - heightOf(at->more);
  if (balance > 1) {
    if (heightOf(at->less->less) < heightOf(at->less->more)) rotateUpMore(&at->less);
    rotateUpLess(link);
  } else if (balance < -1) {
    if (heightOf(at->more->more) < heightOf(at->more->less)) rotateUpLess(&at->more);
    rotateUpMore(link);
  } else {
    measure(at);
  }
}

Finding* makeFinding(const MatchKey& key, TextView name, FindingKind kind) {
  uint8_t nameLength = static_cast<uint8_t>(name.length < 255 ? name.length : 255);
  uint8_t* memory = findingsMemory(static_cast<uint32_t>(sizeof(Finding)) + nameLength);
  if (!memory) return nullptr;
  Finding* made = reinterpret_cast<Finding*>(memory);
  *made = {nullptr, nullptr, kNoLine, kNoLine, 1, kind, key, nameLength, {0}};
  textio::copyBytes(made->name, name.bytes, nameLength);
  return made;
}

}  // namespace

MatchKey keyOf(TextView name) {
  MatchKey key = {};
  key.length = static_cast<uint8_t>(name.length < kMatchWidth ? name.length : kMatchWidth);
  for (uint8_t i = 0; i < key.length; ++i) {
    uint8_t byte = name.bytes[i];
    key.bytes[i] = static_cast<uint8_t>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte);
  }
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
  Finding** path[kDeepestFinding];
  uint32_t depth = 0;
  Finding** link = &findings.root;
  added = false;
  while (*link) {
    int order = compareKeys(key, (*link)->key);
    if (order == 0) return *link;
    path[depth++] = link;
    link = order < 0 ? &(*link)->less : &(*link)->more;
  }
  Finding* made = makeFinding(key, name, kind);
  if (!made) return nullptr;
  *link = made;
  added = true;
  while (depth > 0) rebalance(path[--depth]);
  return made;
}

Finding* findingOf(const MatchKey& key) {
  for (Finding* at = findings.root; at;) {
    int order = compareKeys(key, at->key);
    if (order == 0) return at;
    at = order < 0 ? at->less : at->more;
  }
  return nullptr;
}

Finding* findingsRoot() { return findings.root; }

bool findingsOverflowed() { return findings.overflowed; }

}  // namespace converter
