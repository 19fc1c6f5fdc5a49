// Byte search and copy for a core that has no C library: the compiler's own
// builtins, which become inline code or the platform's memchr and memcpy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textio {

/// The 64-bit programs have room for the operations' inline paths; the DOS
/// programs, whose size counts, keep them as calls.
constexpr bool kRoomForInlinePaths = sizeof(void*) == 8;

// `from` may be null only when the range is empty.
[[gnu::always_inline]] inline const uint8_t* findByte(const uint8_t* from, const uint8_t* end, uint8_t byte) {
  if (from == end) return nullptr;
  return static_cast<const uint8_t*>(__builtin_memchr(from, byte, static_cast<size_t>(end - from)));
}

// The same in a buffer, where `from` is never null: an empty range is the
// search's own business.
[[gnu::always_inline]] inline const uint8_t* findByteInBuffer(const uint8_t* from, const uint8_t* end, uint8_t byte) {
  return static_cast<const uint8_t*>(__builtin_memchr(from, byte, static_cast<size_t>(end - from)));
}

// The first CR or LF in [from, end), or end. Where the processor compares 16
// bytes at once (SSE2: every x86-64), one pass over the line instead of a
// search for each byte; it may read on to `readableEnd` (at or past end),
// and what it finds there does not count.
#if defined(__SSE2__)
constexpr bool kFindsEitherLineEnd = true;

[[gnu::always_inline]] inline const uint8_t* findCarriageReturnOrLineFeed(const uint8_t* from, const uint8_t* end,
                                                                         const uint8_t* readableEnd) {
  using Bytes16 = char __attribute__((vector_size(16)));
  constexpr uint32_t kStep = sizeof(Bytes16);
  auto lineEndsIn = [](const uint8_t* at) {
    Bytes16 bytes;
    __builtin_memcpy(&bytes, at, kStep);
    auto equal = (bytes == '\r') | (bytes == '\n');
    return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Bytes16>(equal)));
  };
  const uint8_t* at = from;
  // Two steps at a time while both may be read: a long line costs one test a 32 bytes.
  while (at < end && readableEnd - at >= 2 * kStep) {
    if (uint32_t hits = lineEndsIn(at) | lineEndsIn(at + kStep) << kStep) {
      const uint8_t* found = at + __builtin_ctz(hits);
      return found < end ? found : end;
    }
    at += 2 * kStep;
  }
  for (; at < end; ++at)
    if (*at == '\r' || *at == '\n') return at;
  return end;
}
// The line ends among the 16 bytes at `at`, a bit each: CR, and LF where
// `lineFeedToo`; for the operations' inline paths. The mask has 16 bits and
// says so, so that the compiler knows a line end found in it is below 16.
[[gnu::always_inline]] inline uint32_t lineEndsAmong16(const uint8_t* at, bool lineFeedToo) {
  using Bytes16 = char __attribute__((vector_size(16)));
  Bytes16 bytes;
  __builtin_memcpy(&bytes, at, sizeof bytes);
  Bytes16 lineFeeds = lineFeedToo ? Bytes16{} + '\n' : Bytes16{} + '\r';
  auto equal = (bytes == '\r') | (bytes == lineFeeds);
  return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Bytes16>(equal))) & 0xFFFFu;
}

#else
constexpr bool kFindsEitherLineEnd = false;  // the text layer searches for each byte itself

inline const uint8_t* findCarriageReturnOrLineFeed(const uint8_t* from, const uint8_t* end, const uint8_t*) {
  const uint8_t* carriageReturn = findByteInBuffer(from, end, '\r');
  const uint8_t* stop = carriageReturn ? carriageReturn : end;
  const uint8_t* lineFeed = findByteInBuffer(from, stop, '\n');
  return lineFeed ? lineFeed : stop;
}
#endif

// Inlined, so that a copy of a known size (a word, a slot) is a move.
[[gnu::always_inline]] inline void copyBytes(uint8_t* into, const uint8_t* from, uint32_t count) {
  if (count) __builtin_memcpy(into, from, count);
}

// Two moves of a word each that may overlap: `count` from one word to two.
template <typename Word>
[[gnu::always_inline]] inline void copyTwoWords(uint8_t* into, const uint8_t* from, uint32_t count) {
  Word first, last;
  __builtin_memcpy(&first, from, sizeof(Word));
  __builtin_memcpy(&last, from + count - sizeof(Word), sizeof(Word));
  __builtin_memcpy(into, &first, sizeof(Word));
  __builtin_memcpy(into + count - sizeof(Word), &last, sizeof(Word));
}

// Up to two words, in moves of a word or of half a word that may overlap.
template <typename Word, typename HalfWord>
[[gnu::always_inline]] inline void copyFewBytes(uint8_t* into, const uint8_t* from, uint32_t count) {
  if (count >= sizeof(Word)) {
    copyTwoWords<Word>(into, from, count);
  } else if (count >= sizeof(HalfWord)) {
    copyTwoWords<HalfWord>(into, from, count);
  } else if (count > 0) {
    uint8_t a = from[0], b = from[count / 2], c = from[count - 1];
    into[0] = a;
    into[count / 2] = b;
    into[count - 1] = c;
  }
}

// A line's bytes, mostly a few (a conference's number or name): up to two
// machine words of them (16 on a 64-bit machine, 8 on a 32-bit one) without
// a call.
[[gnu::always_inline]] inline void copyLineBytes(uint8_t* into, const uint8_t* from, uint32_t count) {
  if (count <= 2 * sizeof(void*)) {
    if constexpr (sizeof(void*) == 8) {
      copyFewBytes<uint64_t, uint32_t>(into, from, count);
    } else {
      copyFewBytes<uint32_t, uint16_t>(into, from, count);
    }
    return;
  }
  copyBytes(into, from, count);
}

// A line of the list into its storage, mostly 16 to 64 bytes: where the
// processor moves 16 bytes at once, in such moves that may overlap (a longer
// one by a call), else as any copy.
[[gnu::always_inline]] inline void copyStoredLine(uint8_t* into, const uint8_t* from, uint32_t count) {
#if defined(__SSE2__)
  using Bytes16 = char __attribute__((vector_size(16)));
  auto move = [&](uint32_t at) {
    Bytes16 bytes;
    __builtin_memcpy(&bytes, from + at, sizeof bytes);
    __builtin_memcpy(into + at, &bytes, sizeof bytes);
  };
  if (count >= 16 && count <= 64) {
    move(0);
    if (count > 32) move(16);
    if (count > 48) move(32);
    move(count - 16);
    return;
  }
#endif
  copyBytes(into, from, count);
}

[[gnu::always_inline]] inline void fillBytes(uint8_t* into, uint8_t byte, uint32_t count) {
  if (count) __builtin_memset(into, byte, count);
}

}  // namespace textio
