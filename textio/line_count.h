// Which line of a text file a byte stands on, counted as line input ends its
// lines: for a report that names the line, counted only when it is made.
#pragma once

#include <cstdint>

#include "textio/line_file.h"

namespace textio {

/// Line ends counted so far; a CR last, so that an LF right after it ends no second line.
struct LineCount {
  uint32_t lineEnds;
  bool afterReturn;
};

/// Counts the line ends in `bytes` as input with `ends` has them: CR LF and a
/// lone CR each end one line, and with LF line ends so does a lone LF.
void countLineEnds(LineCount& count, const uint8_t* bytes, uint32_t length, LineEnds ends);

/// How many of the `available` bytes belong to the line that starts at
/// `bytes`: those before its line end, or before the SUB that ends the file.
uint32_t lineLength(const uint8_t* bytes, uint32_t available, LineEnds ends);

}  // namespace textio
