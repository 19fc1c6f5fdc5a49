// The input rules written plainly over a whole file held in memory: the
// yardstick the buffered line input is checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

struct LineModel {
  std::string bytes;
  bool lineFeedEnds = false;  ///< a lone LF also ends a line (the description list, CONTROL.DAT)
  bool wideHexIsBad = false;  ///< protected mode
  size_t at = 0;
  uint16_t status = 0;        ///< 106 once a field was bad; then everything gives its empty result
  bool wideHexMet = false;    ///< a hexadecimal field needed more than 32 bits: the profiles part here

  std::string readLine(size_t capacity);
  void skipLine();
  int32_t readInteger();
  bool atEnd();
};

}  // namespace fuzzing
