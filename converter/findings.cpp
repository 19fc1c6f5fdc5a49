// The check's findings: a splay tree over memory taken piece by piece.
#include "converter/findings.h"

#include "platform/index_memory.h"
#include "textio/bytes.h"

namespace converter {

using textio::TextView;

namespace {

// From the memory beside the heap that the name index takes its tables from
// too, a piece at a time, as the findings come.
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

int compareKeys(const MatchKey& a, const Finding& b) {
  for (uint32_t w = 0; w < kKeyWords; ++w)
    if (a.words[w] != b.keyWords[w]) return a.words[w] < b.keyWords[w] ? -1 : 1;
  return a.length - b.keyLength;
}

KeyWord bigEndian(KeyWord word) {
  if constexpr (sizeof(KeyWord) == 8) return static_cast<KeyWord>(__builtin_bswap64(word));
  return static_cast<KeyWord>(__builtin_bswap32(static_cast<uint32_t>(word)));
}

// Top-down splaying: the node of `key`, or the last one met on its way, becomes
// the root; what lay on the way is split into the smaller and the greater
// side as it is passed, and rotations halve the depth of the paths walked.
Finding* splay(Finding* top, const MatchKey& key) {
  if (!top) return top;
  Finding sides = {};  // sides.more: the smaller side's tree; sides.less: the greater side's
  Finding* smaller = &sides;
  Finding* greater = &sides;
  for (;;) {
    int order = compareKeys(key, *top);
    if (order < 0) {
      if (!top->less) break;
      if (compareKeys(key, *top->less) < 0) {
        Finding* up = top->less;
        top->less = up->more;
        up->more = top;
        top = up;
        if (!top->less) break;
      }
      greater->less = top;
      greater = top;
      top = top->less;
    } else if (order > 0) {
      if (!top->more) break;
      if (compareKeys(key, *top->more) > 0) {
        Finding* up = top->more;
        top->more = up->less;
        up->less = top;
        top = up;
        if (!top->more) break;
      }
      smaller->more = top;
      smaller = top;
      top = top->more;
    } else {
      break;
    }
  }
  smaller->more = top->less;
  greater->less = top->more;
  top->less = sides.more;
  top->more = sides.less;
  return top;
}

Finding* makeFinding(const MatchKey& key, TextView name, FindingKind kind) {
  uint8_t nameLength = static_cast<uint8_t>(name.length < 255 ? name.length : 255);
  bool nameIsKey = nameLength <= kMatchWidth && !key.folded;
  uint32_t kept = nameIsKey ? 0 : nameLength;
  uint8_t* memory = findingsMemory(static_cast<uint32_t>(__builtin_offsetof(Finding, name)) + kept);
  if (!memory) return nullptr;
  Finding* made = reinterpret_cast<Finding*>(memory);
  made->less = made->more = nullptr;
  for (uint32_t w = 0; w < kKeyWords; ++w) made->keyWords[w] = key.words[w];
  made->gets = made->elsewhere = kNoLine;
  made->keyLength = key.length;
  made->kind = kind;
  made->nameLength = nameLength;
  made->nameIsKey = nameIsKey;
  textio::copyLineBytes(made->name, name.bytes, kept);
  return made;
}

}  // namespace

// a to z less 0x20 in every byte at once: a byte below 0x80 is a small letter
// when its low seven bits plus 0x80 - 'a' set the top bit and plus 0x7F - 'z' do not.
KeyWord folded(KeyWord word) {
  constexpr KeyWord kOnes = ~KeyWord{0} / 0xFF;
  KeyWord low = word & (kOnes * 0x7F);
  KeyWord small = (low + kOnes * (0x80 - 'a')) & ~(low + kOnes * (0x7F - 'z')) & ~word & (kOnes * 0x80);
  return word - (small >> 2);
}

MatchKey keyOf(TextView name) {
  uint8_t bytes[kKeyWords * sizeof(KeyWord)] = {};
  MatchKey key = {};
  uint32_t length = name.length < kMatchWidth ? name.length : kMatchWidth;
  key.length = static_cast<uint8_t>(length);
  textio::copyLineBytes(bytes, name.bytes, length);
  for (uint32_t w = 0; w < kKeyWords; ++w) {
    KeyWord word;
    textio::copyBytes(reinterpret_cast<uint8_t*>(&word), bytes + w * sizeof(KeyWord), sizeof(KeyWord));
    KeyWord capitals = folded(word);
    key.folded = key.folded || capitals != word;
    key.words[w] = bigEndian(capitals);
  }
  return key;
}

TextView nameOf(const Finding& finding, uint8_t* room) {
  if (!finding.nameIsKey) return {finding.name, finding.nameLength};
  for (uint32_t w = 0; w < kKeyWords; ++w) {
    KeyWord word = bigEndian(finding.keyWords[w]);  // back in the order of its bytes
    textio::copyBytes(room + w * sizeof(KeyWord), reinterpret_cast<const uint8_t*>(&word), sizeof(KeyWord));
  }
  return {room, finding.nameLength};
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
  Finding* top = findings.root = splay(findings.root, key);
  added = false;
  if (top && compareKeys(key, *top) == 0) return top;
  Finding* made = makeFinding(key, name, kind);
  if (!made) return nullptr;
  if (top && compareKeys(key, *top) < 0) {
    made->less = top->less;
    made->more = top;
    top->less = nullptr;
  } else if (top) {
    made->more = top->more;
    made->less = top;
    top->more = nullptr;
  }
  findings.root = made;
  added = true;
  return made;
}

Finding* findingOf(const MatchKey& key) {
  Finding* top = findings.root = splay(findings.root, key);
  return top && compareKeys(key, *top) == 0 ? top : nullptr;
}

Finding* findingsRoot() { return findings.root; }

bool findingsOverflowed() { return findings.overflowed; }

}  // namespace converter
