// What the check found, each conference once: a hash table keyed by the run's
// own seed, and for the report one sort into the order names are matched by.
#pragma once

#include <cstdint>

#include "converter/description_list.h"
#include "converter/line_words.h"
#include "converter/name_matching.h"
#include "textio/bounded_text.h"
#include "textio/bytes.h"

namespace converter {

enum class FindingKind : uint8_t {
  undescribed,  ///< no loaded line matches it
  longerWord,   ///< the line it gets begins with a longer word than its name
};

constexpr uint32_t kNoLine = 0xFFFFFFFF;

/// A conference's key: its name's first kMatchWidth bytes, a to z folded,
/// zero after them, in the order of their bytes, its length in the last, a
/// machine word at a time: equal words are equal keys, and keys whose words
/// are read as big-endian numbers come in the order the report lists them
/// (byte by byte, a name before every longer one it begins).
constexpr uint32_t kKeyWords = kMaxLineWords;
constexpr uint32_t kKeyBytes = kKeyWords * kLineWordBytes;
constexpr uint32_t kKeyLengthByte = kKeyBytes - 1;
static_assert(kKeyLengthByte >= kMatchWidth);
struct MatchKey {
  LineWord words[kKeyWords];
  uint8_t length;
  bool folded;  ///< a small letter was made a capital
};

/// The key of `name`, whose first kKeyBytes bytes may be read, those past it
/// not counting: every caller's name lies in a room of at least that many
/// (a conference's name, a line read whole, a stored line: line_words.h).
MatchKey keyOf(textio::TextView name);

/// A packet can make one of these for each of its conferences: a name that
/// its key spells (no small letter, at most 14 bytes) is not kept twice. Its
/// few fields keep a packet's every conference in 32 bytes (28 on DOS).
struct Finding {
  Finding* next;  ///< in its bucket; where there are none, the next one found (once sorted, the next key)
  LineWord keyWords[kKeyWords];
  uint32_t elsewhere;  ///< longerWord: the first later line whose first word is its name;
                       ///< undescribed: the first line not loaded that matches it; else kNoLine
  uint16_t gets;       ///< longerWord: the line it gets (an index)
  FindingKind kind;
  uint8_t keptLength;  ///< the name's bytes kept from `name` on, as CONTROL.DAT has it; 0 where the key spells it
  uint8_t name[1];
};
static_assert(kMaxDescriptionLines <= 0x10000, "a loaded line's index fits in gets");

inline uint8_t keyLengthOf(const Finding& finding) {
  return reinterpret_cast<const uint8_t*>(finding.keyWords)[kKeyLengthByte];
}

/// The name as CONTROL.DAT has it.
inline textio::TextView nameOf(const Finding& finding) {
  if (finding.keptLength > 0) return {finding.name, finding.keptLength};
  return {reinterpret_cast<const uint8_t*>(finding.keyWords), keyLengthOf(finding)};
}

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

/// The finding of exactly this key, or nullptr; none once the report has begun.
Finding* findingOf(const MatchKey& key);

/// Calls `visit` for each finding, in the order of their keys: a name before
/// every longer name it begins. The first call sorts them, once: from then
/// on no finding is looked up or added. `ahead` is called for each finding a
/// few visits before its own, to ask for the memory that its visit reads.
template <typename Visit, typename Ahead>
void visitFindings(Visit visit, Ahead ahead);
template <typename Visit>
void visitFindings(Visit visit) {
  visitFindings(visit, [](const Finding&) {});
}

/// Whether a finding could not be kept for want of memory.
bool findingsOverflowed();

// ---- The walk, here because it is a template.

/// The findings in the order of their keys: an array of them where there was
/// memory to sort them in, whose loads need not wait on each other as a
/// list's do; else a list.
struct FindingsInOrder {
  Finding* const* array;
  uint32_t count;
  Finding* first;
};
FindingsInOrder sortedFindings();

template <typename Visit, typename Ahead>
void visitFindings(Visit visit, Ahead ahead) {
  constexpr uint32_t kAhead = 4;  // visits between `ahead` and the visit; the finding's own memory asked for twice as early
  FindingsInOrder order = sortedFindings();
  if (!textio::kRoomForInlinePaths || !order.array) {  // the DOS programs keep to the list, and ask for nothing ahead
    Finding* soon = order.first;
    for (uint32_t i = 0; i < kAhead && soon && textio::kRoomForInlinePaths; ++i) soon = soon->next;
    for (Finding* at = order.first; at; at = at->next) {
      if (soon && textio::kRoomForInlinePaths) {
        ahead(*soon);
        soon = soon->next;
      }
      visit(*at);
    }
    return;
  }
  for (uint32_t i = 0; i < order.count; ++i) {
    if (i + 2 * kAhead < order.count) __builtin_prefetch(order.array[i + 2 * kAhead]);
    if (i + kAhead < order.count) ahead(*order.array[i + kAhead]);
    visit(*order.array[i]);
  }
}

}  // namespace converter
