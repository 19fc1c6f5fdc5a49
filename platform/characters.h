// How bytes become characters, for every system's screen and names: valid UTF-8
// as its characters, every other byte as its code page 437 character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// Code page 437's character for `byte` (ASCII below 80 hexadecimal).
uint16_t codePage437(uint8_t byte);

/// Code page 437's glyph for a control byte (00 to 1F, and 7F): what a screen
/// shows in its place, so that no name can steer the terminal.
uint16_t controlGlyph(uint8_t byte);

/// Bytes of a valid UTF-8 sequence that the end of a write cut short, kept for the next.
struct ScreenState {
  uint8_t held[3];
  uint8_t heldCount;
};

/// The characters of `held` and `bytes`, one per valid UTF-8 sequence and one
/// per other byte; a valid sequence cut by the end is held back in `state`.
/// `out` has room for as many characters as bytes held and given; returns how many.
size_t toCharacters(ScreenState& state, const uint8_t* bytes, size_t count, uint32_t* out);

/// The bytes still held, as code page 437 characters: for the end of the output.
size_t releaseHeldCharacters(ScreenState& state, uint32_t* out);

constexpr size_t kMostUtf8BytesPerCharacter = 4;
/// `c` in UTF-8 (a lone surrogate too, as its three-byte form); returns the length.
size_t putUtf8(uint32_t c, uint8_t* out);

/// `c` in UTF-16: one unit, or a surrogate pair above U+FFFF; returns the length.
size_t putUtf16(uint32_t c, uint16_t* out);

/// UTF-16 (lone surrogates kept) to UTF-8, so that every name round-trips;
/// `out` has room for 3 bytes a unit. Returns the bytes written.
size_t utf16ToUtf8(const uint16_t* units, size_t count, uint8_t* out);

/// The reverse of utf16ToUtf8 for a name of `count` bytes; a byte that starts
/// no sequence becomes its code page 437 character. `out` has room for
/// `capacity` units, a terminating zero included. False when the name does not fit.
bool utf8ToUtf16(const uint8_t* name, size_t count, uint16_t* out, size_t capacity);

}  // namespace platform
