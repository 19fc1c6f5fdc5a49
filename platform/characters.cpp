// UTF-8 sequences, code page 437 and UTF-16, with no system underneath.
#include "platform/characters.h"

namespace platform {
namespace {

// Code page 437's characters for the bytes 80 to FF; below 80 it is ASCII.
constexpr uint16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Its glyphs for the control bytes 00 to 1F (00 is a blank); 7F is the house.
constexpr uint16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr uint16_t kDeleteGlyph = 0x2302;

// How long a sequence `lead` starts: 1 for ASCII, 0 when it starts none
// (a continuation byte, C0 and C1, which only begin overlongs, F5 and above).
int sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

// Whether `byte` may stand at position `k` (from 1) after `lead`; the second
// byte's range shuts out overlongs, values beyond U+10FFFF and, unless a name
// may hold them, surrogates.
bool continues(uint8_t lead, int k, uint8_t byte, bool surrogates = false) {
  // The range narrows only for the second byte (k == 1). E0 9F BF would give 7FF, which has a
  // two-byte form; ED A0 80 would give the surrogate D800; F4 90 80 80 would give 110000.
  uint8_t low = 0x80, high = 0xBF;
  if (k == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !surrogates) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

// Indexed by sequence length, so entry 1 keeps an ASCII byte's seven bits; entry 0 is a filler,
// since no sequence has length 0.
constexpr uint8_t kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};

// Checks nothing itself: the callers first match every following byte with `continues`. E2 82 AC
// gives 2, then 2 << 6 | 2 = 82, then 82 << 6 | 2C = 20AC.
uint32_t decoded(const uint8_t* sequence, int length) {
  uint32_t c = sequence[0] & kLeadBits[length];
  for (int k = 1; k < length; ++k) c = c << 6 | (sequence[k] & 0x3F);
  return c;
}

}  // namespace

uint16_t codePage437(uint8_t byte) { return byte < 0x80 ? byte : kCodePage437[byte - 0x80]; }

// Bytes from 80 up come back unchanged, not as their code page 437 characters.
uint16_t controlGlyph(uint8_t byte) { return byte < 0x20 ? kControlGlyphs[byte] : byte == 0x7F ? kDeleteGlyph : byte; }

size_t toCharacters(ScreenState& state, const uint8_t* bytes, size_t count, uint32_t* out) {
  // A copy, because `at` goes on reading the old held bytes after `heldCount` is cleared and while
  // `held` is refilled below.
  const ScreenState before = state;
  auto at = [&](size_t i) { return i < before.heldCount ? before.held[i] : bytes[i - before.heldCount]; };
  size_t total = before.heldCount + count;
  size_t written = 0;
  state.heldCount = 0;
  for (size_t i = 0; i < total;) {
    uint8_t lead = at(i);
    int length = sequenceLength(lead);
    int k = 1;
    while (k < length && i + k < total && continues(lead, k, at(i + k))) ++k;
    // Must come before the next test, which a cut sequence would also meet, turning its lead into
    // a code page 437 character. Here k is at most 3, so the bytes fit `held`.
    if (length > 1 && k < length && i + k == total) {  // valid so far, cut by the end
      for (int j = 0; j < k; ++j) state.held[j] = at(i + j);
      state.heldCount = static_cast<uint8_t>(k);
      break;
    }
    // Only the lead is used up; the bytes after it are looked at again as possible leads. E2 41
    // gives 0393 for E2 and then a plain A.
    if (length == 0 || k < length) {
      out[written++] = codePage437(lead);
      ++i;
      continue;
    }
    uint8_t sequence[4];
    for (int j = 0; j < length; ++j) sequence[j] = at(i++);
    out[written++] = decoded(sequence, length);
  }
  return written;
}

// Writes at most three characters and empties the state, so a second call in a row writes none.
size_t releaseHeldCharacters(ScreenState& state, uint32_t* out) {
  for (uint8_t j = 0; j < state.heldCount; ++j) out[j] = codePage437(state.held[j]);
  size_t written = state.heldCount;
  state.heldCount = 0;
  return written;
}

// The limits are what 7, 11 and 16 bits can hold; `c` is not checked against 10FFFF.
size_t putUtf8(uint32_t c, uint8_t* out) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | c >> 18);
  out[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

size_t putUtf16(uint32_t c, uint16_t* out) {
  if (c < 0x10000) {
    out[0] = static_cast<uint16_t>(c);
    return 1;
  }
  // What is left fits 20 bits, ten for each half: 1F600 leaves F600, which gives D83D and DE00.
  c -= 0x10000;
  out[0] = static_cast<uint16_t>(0xD800 | c >> 10);
  out[1] = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
  return 2;
}

size_t utf16ToUtf8(const uint16_t* units, size_t count, uint8_t* out) {
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    // The test of i + 1 comes before the read of the next unit, so a high surrogate at the very
    // end counts as lone.
    bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
    // The ++i skips the low half. A pair makes four bytes from two units, which stays within three
    // bytes a unit.
    if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    written += putUtf8(c, out + written);
  }
  return written;
}

// Unlike toCharacters, it holds nothing back: a sequence cut by the end of the name becomes code
// page 437 characters, byte by byte.
bool utf8ToUtf16(const uint8_t* name, size_t count, uint16_t* out, size_t capacity) {
  size_t written = 0;
  for (size_t i = 0; i < count;) {
    int length = sequenceLength(name[i]);
    int k = 1;
    while (k < length && i + k < count && continues(name[i], k, name[i + k], true)) ++k;
    uint32_t c = k == length && length > 0 ? decoded(name + i, length) : codePage437(name[i]);
    i += k == length && length > 0 ? static_cast<size_t>(length) : 1;
    size_t units = c < 0x10000 ? 1 : 2;
    // The extra 1 keeps room for the terminating zero. On failure `out` holds the units written so
    // far, without a terminator.
    if (written + units + 1 > capacity) return false;
    written += putUtf16(c, out + written);
  }
  out[written] = 0;
  return true;
}

}  // namespace platform
