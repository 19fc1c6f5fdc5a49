// The screen: the console writes code page 437 (the mark " ■ " is the byte FE),
// which a UTF-8 terminal drops; there each such byte is shown as its character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/characters.h"
#include "platform/platform.h"

namespace platform::posix {

using platform::ScreenState;
constexpr size_t kMostScreenBytesPerByte = 3;  // every code page 437 character is in U+0000..U+FFFF

/// Writes into `out` what the terminal gets for `held` and `bytes`: valid UTF-8
/// as it is, every other byte as its code page 437 character in UTF-8. A valid
/// sequence cut by the end is held back in `state`. `out` has room for
/// kMostScreenBytesPerByte times the bytes held and given; returns its length.
size_t toScreen(ScreenState& state, const uint8_t* bytes, size_t count, uint8_t* out);

/// The bytes still held, as code page 437 characters: for the end of the output.
size_t releaseHeld(ScreenState& state, uint8_t* out);

/// Decides once, at start: standard output is a terminal and the locale's
/// character set is UTF-8. Anything else is written byte for byte.
void chooseScreen();
bool screenTranscodes();

/// writeBlock for standard output when the screen transcodes; `taken` counts
/// the bytes given (held ones included), not the bytes the terminal got.
ErrorNumber writeToScreen(const uint8_t* bytes, uint16_t count, uint16_t& taken);

/// Writes out what is still held; called as the process ends.
void finishScreen();

}  // namespace platform::posix
