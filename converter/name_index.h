// The name lookup without a walk through the list: hash tables keyed on the
// lines' first bytes, built as the names need them, beside the heap.
#pragma once

#include <cstdint>

#include "converter/name_matching.h"
#include "textio/bounded_text.h"

namespace converter {

/// Called once the list is loaded: a name's lookup then builds the tables it
/// needs, the first time it needs them, from the memory beside the heap.
/// Where a table does not fit, its names are scanned; a program that asks for
/// the scan alone takes nothing.
void prepareNameIndex();

enum class IndexAnswer : uint8_t {
  found,      ///< `description` is the first line that matches
  none,       ///< no line matches
  cannotTell  ///< the caller scans: this length's table does not fit, or costs more than a scan yet
};

/// The first line in file order whose first bytes, a to z folded, equal the
/// name's first 14 (or all of them, when it is shorter) folded the same way.
/// Builds the tables it needs the first time it needs them.
IndexAnswer lookUpInIndex(textio::TextView name, textio::TextView& description);

/// What the index holds now, for the tests and the benchmark.
struct NameIndexUse {
  uint32_t tableBytes;  ///< the hash's words too
  uint32_t tables;      ///< built
  uint32_t refused;     ///< did not fit: names of their length are scanned
  uint32_t keyLengths;  ///< bit K set: the table keyed on K bytes is built
  uint32_t passes;      ///< over the list, to build them
};
NameIndexUse nameIndexUse();
uint32_t nameIndexBytes();

/// The hash a table keys a prefix with (its 1 to 14 bytes), under this run's
/// seed, its words made if need be: the tests build lists that collide under
/// it. A table of n lines puts it in bucket hash mod the power of two at or
/// above n, tagged hash >> 24.
uint32_t nameIndexHashOf(textio::TextView prefix);

}  // namespace converter
