// A number read from a file is written back in plain decimal, whatever form
// its field had: mostly a copy of the field's own digits, kept as it is read.
#pragma once

#include <cstdint>

namespace textio {

constexpr uint8_t kMostDigitsKept = 9;  // the most a plain field has that no bound can pass

/// Machines whose words hold 8 bytes, the first byte lowest, read a field's
/// digits a word at a time (leadingDigits).
constexpr bool kDigitsByWord = sizeof(void*) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/// Where there is room for the copy (kRoomForInlinePaths: the 64-bit
/// programs), the digits of the field last read when they are its value's
/// plain decimal form (no sign, no leading zero); else none, and the value
/// is formatted where it is written.
struct KeptDigits {
  uint8_t length;  ///< 0: none
  uint8_t digits[kMostDigitsKept];
};

/// How many of the 8 bytes from `at` are digits before the first that is not
/// (8: all), and, for 1 to 7, their value, found a word at a time (where
/// kDigitsByWord). A byte is a digit when its high half is
/// 3 and adding 6 leaves it so; what a carry out of a byte that is no digit
/// does to the bytes after it does not count.
[[gnu::always_inline]] inline uint32_t leadingDigits(const uint8_t* at, uint32_t& value) {
  uint64_t word;
  __builtin_memcpy(&word, at, sizeof word);
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0u, kThrees = 0x3030303030303030u;
  uint64_t notDigit = ((word & kHighHalves) ^ kThrees) | (((word + 0x0606060606060606u) & kHighHalves) ^ kThrees);
  if (notDigit == 0) return 8;
  uint32_t count = static_cast<uint32_t>(__builtin_ctzll(notDigit)) / 8;
  if (count == 0) return 0;
  // The digits moved to the word's end, zeros before them; then summed in
  // pairs, fours and eights.
  uint64_t digits = (word - kThrees) << (64 - 8 * count);
  digits = digits * 10 + (digits >> 8);
  constexpr uint64_t kEvery4th = 0x000000FF000000FFu;
  value = static_cast<uint32_t>(((digits & kEvery4th) * 0x000F424000000064u +
                                 ((digits >> 16) & kEvery4th) * 0x0000271000000001u) >> 32);
  return count;
}

}  // namespace textio
