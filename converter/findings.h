// What the check found, each conference once, in the order of the keys names
// are matched by: a splay tree, O(log n) a lookup amortised over any packet.
#pragma once

#include <cstdint>

#include "converter/name_matching.h"
#include "textio/bounded_text.h"

namespace converter {

enum class FindingKind : uint8_t {
  undescribed,  ///< no loaded line matches it
  longerWord,   ///< the line it gets begins with a longer word than its name
};

constexpr uint32_t kNoLine = 0xFFFFFFFF;

/// A conference's key: its name's first kMatchWidth bytes, a to z folded,
/// zero after them, held as big-endian machine words, so that keys compare
/// in byte order a word at a time (a key before every longer one it begins).
using KeyWord = uintptr_t;
constexpr uint32_t kKeyWords = 16 / sizeof(KeyWord);
static_assert(kKeyWords * sizeof(KeyWord) >= kMatchWidth);
struct MatchKey {
  KeyWord words[kKeyWords];
  uint8_t length;
  bool folded;  ///< a small letter was made a capital
};

MatchKey keyOf(textio::TextView name);

/// A packet can make one of these for each of its conferences: a name that
/// its key spells (no small letter, at most 14 bytes) is not kept twice.
struct Finding {
  Finding* less;              ///< the smaller keys
  Finding* more;              ///< the greater keys
  KeyWord keyWords[kKeyWords];
  uint32_t gets;              ///< longerWord: the line it gets (an index)
  uint32_t elsewhere;         ///< longerWord: the first later line whose first word is its name;
                              ///< undescribed: the first line not loaded that matches it; else kNoLine
  uint8_t keyLength;
  FindingKind kind;
  uint8_t nameLength;
  bool nameIsKey;             ///< the name's bytes are the key's, and not kept after it
  uint8_t name[1];            ///< else the name as CONTROL.DAT has it, nameLength bytes from here
};

/// The name as CONTROL.DAT has it, in `room` (16 bytes) when it must be spelled from the key.
textio::TextView nameOf(const Finding& finding, uint8_t* room);

/// Memory for what the check builds: `spare` (a file buffer the check does not
/// use) first, then pieces of the memory beside the heap that the name index
/// takes its tables from (the heap's rest where there is none). Nothing is
/// given back before the process ends.
void startFindings(uint8_t* spare, uint32_t spareBytes);

/// `bytes` aligned for a pointer, or nullptr when no memory is left.
uint8_t* findingsMemory(uint32_t bytes);

/// The finding of `key`, made with `name` and `kind` when there is none;
/// nullptr when there is none and no memory for it. `added` tells which.
Finding* addFinding(const MatchKey& key, textio::TextView name, FindingKind kind, bool& added);

/// The finding of exactly this key, or nullptr.
Finding* findingOf(const MatchKey& key);

/// Calls `visit` for each finding, in the order of their keys: a name before
/// every longer name it begins. The tree is threaded as the walk goes and
/// whole again after it, so that the walk needs no stack, however deep it is.
template <typename Visit>
void visitFindings(Visit visit);

/// Whether a finding could not be kept for want of memory.
bool findingsOverflowed();

// ---- The walk, here because it is a template.

Finding* findingsRoot();

template <typename Visit>
void visitFindings(Visit visit) {
  for (Finding* at = findingsRoot(); at;) {
    if (!at->less) {
      visit(*at);
      at = at->more;
      continue;
    }
    Finding* before = at->less;  // the last of the smaller keys: its thread leads back here
    while (before->more && before->more != at) before = before->more;
    if (!before->more) {
      before->more = at;
      at = at->less;
    } else {
      before->more = nullptr;
      visit(*at);
      at = at->more;
    }
  }
}

}  // namespace converter
