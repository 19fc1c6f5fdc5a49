// The name lookup without a walk through the list: the first line for each
// name length in a hash table, from the heap's remainder once loading is done.
#pragma once

#include <cstdint>

#include "converter/name_matching.h"
#include "textio/bounded_text.h"

namespace converter {

/// Called once the list is loaded: a name's lookup then builds the table it
/// needs, the first time it needs it, from what the heap has left.
/// Where a table does not fit, its names are scanned; a program that asks for
/// the scan alone takes nothing.
void prepareNameIndex();

enum class IndexAnswer : uint8_t {
  found,      ///< `description` is the first line that matches
  none,       ///< no line matches
  cannotTell  ///< this length's table does not fit: the caller scans
};

/// The first line in file order whose first bytes, a to z folded, equal the
/// name's first 14 (or all of them, when it is shorter) folded the same way.
/// Builds the table it needs the first time it needs it.
IndexAnswer lookUpInIndex(textio::TextView name, textio::TextView& description);

/// What the index holds now, for the tests and the benchmark.
struct NameIndexUse {
  uint32_t tableBytes;  ///< the shared table's too
  uint32_t tables;      ///< lengths' own, built
  uint32_t refused;     ///< lengths whose own table did not fit
  bool shared;          ///< the table of every length from 4 bytes on is built
};
NameIndexUse nameIndexUse();
uint32_t nameIndexBytes();

}  // namespace converter
