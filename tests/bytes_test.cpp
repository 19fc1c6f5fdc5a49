// The byte primitives under the text layer: the line-end search that reads
// ahead of its bound, and the copy of a line's few bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "textio/bytes.h"

namespace {

using textio::copyLineBytes;
using textio::findCarriageReturnOrLineFeed;

// The first CR or LF in [from, end), or end, a byte at a time.
const uint8_t* plainSearch(const uint8_t* from, const uint8_t* end) {
  for (; from < end; ++from)
    if (*from == '\r' || *from == '\n') return from;
  return end;
}

// Every start, bound and place of the line end in a buffer of 70 bytes (a
// search reads 32 at a time, so each start meets the step's boundaries in
// turn), with a second line end behind it and one past the bound, which
// must not count; the whole buffer may be read.
TEST(Bytes, TheLineEndSearchFindsWhatAByteAtATimeFinds) {
  constexpr size_t kSize = 70;
  for (uint8_t lineEnd : {uint8_t{'\r'}, uint8_t{'\n'}}) {
    for (size_t at = 0; at <= kSize; ++at) {
      std::vector<uint8_t> buffer(kSize, 'x');
      if (at < kSize) buffer[at] = lineEnd;
      if (at + 5 < kSize) buffer[at + 5] = '\n';
      const uint8_t* readable = buffer.data() + kSize;
      for (size_t from = 0; from <= kSize; ++from)
        for (size_t end = from; end <= kSize; ++end) {
          const uint8_t* first = buffer.data() + from;
          const uint8_t* last = buffer.data() + end;
          ASSERT_EQ(findCarriageReturnOrLineFeed(first, last, readable), plainSearch(first, last))
              << "line end at " << at << ", search from " << from << " to " << end;
        }
    }
  }
}

// The bytes 0 to 255 but CR and LF, where a compare that took another byte
// for a line end (a sign, a case bit) would stop.
TEST(Bytes, NoOtherByteEndsALine) {
  std::vector<uint8_t> bytes;
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n') bytes.push_back(static_cast<uint8_t>(b));
  const uint8_t* end = bytes.data() + bytes.size();
  EXPECT_EQ(findCarriageReturnOrLineFeed(bytes.data(), end, end), end);
}

// Each count from 0 to 40 (the two-move sizes and the library's beyond them):
// exactly those bytes, none before or after them.
TEST(Bytes, ALineCopyWritesItsBytesAndNoOthers) {
  std::string from;
  for (int i = 0; i < 40; ++i) from += static_cast<char>('a' + i % 26);
  for (uint32_t count = 0; count <= 40; ++count) {
    std::string into(48, '#');
    copyLineBytes(reinterpret_cast<uint8_t*>(into.data()) + 4, reinterpret_cast<const uint8_t*>(from.data()), count);
    EXPECT_EQ(into, std::string(4, '#') + from.substr(0, count) + std::string(44 - count, '#')) << count << " bytes";
  }
}

}  // namespace
