// What the check found, each conference once: an ordered set keyed as names
// are matched (their first 14 bytes, a to z folded), kept balanced so that no
// packet can make it slow, in memory the run has no other use for.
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

/// A conference's key: its name's first kMatchWidth bytes, a to z folded.
struct MatchKey {
  uint8_t length;
  uint8_t bytes[kMatchWidth];
};
MatchKey keyOf(textio::TextView name);

struct Finding {
  Finding* less;       ///< the smaller keys
  Finding* more;       ///< the greater keys
  uint32_t gets;       ///< longerWord: the line it gets (an index)
  uint32_t elsewhere;  ///< longerWord: the first later line whose first word is its name;
                       ///< undescribed: the first line not loaded that matches it; else kNoLine
  uint8_t height;      ///< of its subtree, 1 for a leaf
  FindingKind kind;
  MatchKey key;
  uint8_t nameLength;
  uint8_t name[1];  ///< the name as CONTROL.DAT has it; nameLength bytes from here
};

/// Memory for what the check builds: `spare` (a file buffer the check does not
/// use) first, then pieces of what the heap has left. Nothing is given back.
void startFindings(uint8_t* spare, uint32_t spareBytes);

/// `bytes` aligned for a pointer, or nullptr when no memory is left.
uint8_t* findingsMemory(uint32_t bytes);

/// The finding of `key`, made with `name` and `kind` when there is none;
/// nullptr when there is none and no memory for it. `added` tells which.
Finding* addFinding(const MatchKey& key, textio::TextView name, FindingKind kind, bool& added);

/// The finding of exactly this key, or nullptr.
Finding* findingOf(const MatchKey& key);

/// Calls `visit` for each finding, in the order of their keys: a name before
/// every longer name it begins.
template <typename Visit>
void visitFindings(Visit visit);

/// Whether a finding could not be kept for want of memory.
bool findingsOverflowed();

// ---- The walk, here because it is a template.

/// The deepest path in the set: a balanced tree of 2^32 nodes is 46 deep.
constexpr uint32_t kDeepestFinding = 48;
Finding* findingsRoot();

template <typename Visit>
void visitFindings(Visit visit) {
  Finding* path[kDeepestFinding];
  uint32_t depth = 0;
  for (Finding* at = findingsRoot(); at || depth > 0;) {
    if (at) {
      path[depth++] = at;
      at = at->less;
      continue;
    }
    at = path[--depth];
    visit(*at);
    at = at->more;
  }
}

}  // namespace converter
