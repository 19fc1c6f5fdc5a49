// Texts of bytes with a fixed capacity (1 to 255), cut silently on assignment,
// and read-only views of bytes held elsewhere; no character set, no terminator.
#pragma once

#include <cstdint>

#include "textio/bytes.h"

namespace textio {

/// Bytes held elsewhere: a literal, a stored line, the command line.
struct TextView {
  const uint8_t* bytes;
  uint32_t length;
};

template <uint8_t kCapacity>
struct BoundedText {
  static_assert(kCapacity >= 1);
  static constexpr uint8_t capacity = kCapacity;
  uint8_t length = 0;
  uint8_t bytes[kCapacity];
};

/// A literal as a view, without its terminating zero: text("\xFE Loading ").
template <uint32_t kSize>
inline TextView text(const char (&literal)[kSize]) {
  return {reinterpret_cast<const uint8_t*>(literal), kSize - 1};
}

template <uint8_t kCapacity>
TextView view(const BoundedText<kCapacity>& t) {
  return {t.bytes, t.length};
}

/// Keeps the first `capacity` bytes of `from`, the rest is dropped.
template <uint8_t kCapacity>
void assign(BoundedText<kCapacity>& into, TextView from) {
  into.length = static_cast<uint8_t>(from.length < kCapacity ? from.length : kCapacity);
  copyBytes(into.bytes, from.bytes, into.length);
}

/// At most the first `limit` bytes of a view.
inline TextView firstBytes(TextView v, uint32_t limit) { return {v.bytes, v.length < limit ? v.length : limit}; }

}  // namespace textio
