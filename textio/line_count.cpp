// Line ends counted over bytes given piece by piece, a CR LF split between
// two pieces counting once.
#include "textio/line_count.h"

namespace textio {
namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kEndOfFileMark = 0x1A;

}  // namespace

void countLineEnds(LineCount& count, const uint8_t* bytes, uint32_t length, LineEnds ends) {
  const bool lineFeedEnds = ends == LineEnds::carriageReturnOrLineFeed;
  for (const uint8_t* at = bytes; at < bytes + length; ++at) {
    if (*at == kCarriageReturn) {
      ++count.lineEnds;
      count.afterReturn = true;
      continue;
    }
    if (*at == kLineFeed && lineFeedEnds && !count.afterReturn) ++count.lineEnds;
    count.afterReturn = false;
  }
}

uint32_t lineLength(const uint8_t* bytes, uint32_t available, LineEnds ends) {
  const bool lineFeedEnds = ends == LineEnds::carriageReturnOrLineFeed;
  uint32_t length = 0;
  for (; length < available; ++length) {
    uint8_t byte = bytes[length];
    if (byte == kCarriageReturn || byte == kEndOfFileMark || (byte == kLineFeed && lineFeedEnds)) break;
  }
  return length;
}

}  // namespace textio
