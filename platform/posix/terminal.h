// The screen: the console writes code page 437 (the mark " ■ " is the byte FE),
// which a UTF-8 terminal drops; there each such byte is shown as its character.
// On any terminal the control bytes a name may hold are shown, not obeyed.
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

/// A CR that ended the last piece: a line end if LF comes next, else shown.
struct ControlState {
  bool heldReturn;
};

/// Writes into `out` the bytes with every control made visible: in UTF-8 text
/// (`utf8`) C0 controls and DEL as their code page 437 glyph; C1 controls
/// (C2 80 to C2 9F), the bidirectional formatting characters (U+061C, U+200E,
/// U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and paragraph
/// separators (U+2028, U+2029) as the code page 437 characters of their
/// bytes, as invalid UTF-8 is shown, so that nothing reorders or breaks the
/// line; in other text C0, DEL and the bytes 80 to 9F as "?". With
/// `keepLineEnds` CR LF stays the line end, the only control the program's
/// own messages hold; a CR at the end is held back in `state`. `out` has room
/// for kMostScreenBytesPerByte times the bytes, and 3 more. Returns its length.
size_t showControls(ControlState& state, const uint8_t* bytes, size_t count, bool utf8, bool keepLineEnds,
                    uint8_t* out);

/// The CR still held, shown: for the end of the output (room for 3 bytes).
size_t releaseHeldReturn(ControlState& state, bool utf8, uint8_t* out);

/// Decides once, at start: standard output and standard error, each a
/// terminal or not, and the locale's character set UTF-8 or not. Anything
/// but a terminal gets the bytes as they are.
void chooseScreen();
bool screenFilters();  ///< standard output is a terminal: writes go through writeToScreen

/// writeBlock for standard output on a terminal; `taken` counts the bytes
/// given (held ones included), not the bytes the terminal got.
ErrorNumber writeToScreen(const uint8_t* bytes, uint16_t count, uint16_t& taken);

/// Writes out what is still held; called as the process ends.
void finishScreen();

/// What standard error gets for a name: on a terminal transcoded as the
/// screen is and with every control shown, CR and LF too; elsewhere as it is.
/// `out` has room for kMostScreenBytesPerByte times the bytes, and 9 more.
size_t nameForErrors(const uint8_t* name, size_t count, uint8_t* out);

/// What standard error gets for text read from a file, which may come from
/// anyone (a packet's CONTROL.DAT): shown as a name is on a terminal, with
/// the locale's character set, wherever standard error goes. `out` as above.
size_t textForErrors(const uint8_t* text, size_t count, uint8_t* out);

}  // namespace platform::posix
