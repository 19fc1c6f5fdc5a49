// The screen's transcoding, UTF-8 where the bytes are UTF-8 and code page 437
// elsewhere, and its controls shown: a name holding ESC, CSI or OSC sequences
// could otherwise set the title, clear the screen or write a fake message.
#include "platform/posix/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include "platform/characters.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

struct Screen {
  bool terminal;        ///< standard output is a terminal
  bool errorsTerminal;  ///< standard error is a terminal
  bool utf8;            ///< the locale's character set is UTF-8
  bool localeAsked;     ///< utf8 holds the locale's answer
  ScreenState state;
  ControlState controls;
};
Screen screen = {};

constexpr uint16_t kChunk = 128;  // the console's drain
constexpr uint8_t kReturn = '\r';
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kFirstC1Lead = 0xC2;  // C2 80 to C2 9F: U+0080 to U+009F
constexpr uint8_t kFirstC1 = 0x80, kLastC1 = 0x9F;

ErrorNumber writeAll(const uint8_t* bytes, size_t count) {
  size_t taken = 0;
  return writeConsole(bytes, count, true, taken);
}

bool isControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

size_t putShown(uint8_t byte, bool utf8, uint8_t* out) {
  if (!utf8) {
    *out = '?';
    return 1;
  }
  return putUtf8(isControl(byte) ? controlGlyph(byte) : codePage437(byte), out);
}

// The UTF-8 sequences that show nothing themselves and yet act on the line:
// the C1 controls (C2 80 to C2 9F), the bidirectional formatting characters
// that reorder what follows (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) and the line and paragraph separators (U+2028, U+2029).
// The length of the one that starts at `at`, else 0.
size_t unseenLength(const uint8_t* at, size_t left) {
  if (left < 2) return 0;
  if (at[0] == kFirstC1Lead && at[1] >= kFirstC1 && at[1] <= kLastC1) return 2;
  if (at[0] == 0xD8 && at[1] == 0x9C) return 2;  // U+061C
  if (left < 3 || at[0] != 0xE2) return 0;
  uint8_t second = at[1], third = at[2];
  bool marksOrSeparators = second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE));
  bool isolates = second == 0x81 && third >= 0xA6 && third <= 0xA9;
  return marksOrSeparators || isolates ? 3 : 0;
}

}  // namespace

size_t toScreen(ScreenState& state, const uint8_t* bytes, size_t count, uint8_t* out) {
  uint32_t characters[sizeof state.held + kChunk];
  size_t written = 0;
  while (count > 0) {
    size_t piece = count < kChunk ? count : kChunk;
    size_t made = toCharacters(state, bytes, piece, characters);
    for (size_t i = 0; i < made; ++i) written += putUtf8(characters[i], out + written);
    bytes += piece;
    count -= piece;
  }
  return written;
}

size_t releaseHeld(ScreenState& state, uint8_t* out) {
  uint32_t characters[sizeof state.held];
  size_t made = releaseHeldCharacters(state, characters);
  size_t written = 0;
  for (size_t i = 0; i < made; ++i) written += putUtf8(characters[i], out + written);
  return written;
}

size_t showControls(ControlState& state, const uint8_t* bytes, size_t count, bool utf8, bool keepLineEnds,
                    uint8_t* out) {
  size_t written = 0;
  for (size_t i = 0; i < count;) {
    uint8_t byte = bytes[i];
    if (state.heldReturn) {
      state.heldReturn = false;
      if (byte == kLineFeed) {
        out[written++] = kReturn;
        out[written++] = kLineFeed;
        ++i;
        continue;
      }
      written += putShown(kReturn, utf8, out + written);
    }
    size_t length = 1;
    if (keepLineEnds && byte == kReturn) {
      state.heldReturn = true;
    } else if (isControl(byte) || (!utf8 && byte >= kFirstC1 && byte <= kLastC1)) {
      written += putShown(byte, utf8, out + written);
    } else if (size_t unseen = utf8 ? unseenLength(bytes + i, count - i) : 0) {
      // Each of its bytes as its code page 437 character, as invalid UTF-8 shows.
      for (size_t k = 0; k < unseen; ++k) written += putShown(bytes[i + k], utf8, out + written);
      length = unseen;
    } else {
      out[written++] = byte;
    }
    i += length;
  }
  return written;
}

size_t releaseHeldReturn(ControlState& state, bool utf8, uint8_t* out) {
  if (!state.heldReturn) return 0;
  state.heldReturn = false;
  return putShown(kReturn, utf8, out);
}

namespace {

// Asked once, and only where something depends on it.
void askLocale() {
  screen.localeAsked = true;
  if (!setlocale(LC_CTYPE, "")) return;
  screen.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  setlocale(LC_CTYPE, "C");  // nothing else here depends on the locale
}

}  // namespace

void chooseScreen() {
  screen = {};
  screen.terminal = isatty(kStandardOutput);
  screen.errorsTerminal = isatty(2);
  if (screen.terminal || screen.errorsTerminal) askLocale();
}

bool screenFilters() { return screen.terminal; }

namespace {

// A piece through both steps: transcoded where the screen takes UTF-8 (what
// the transcoding holds back released too when the piece is the last), then
// its controls shown. `transcoded` holds the piece's transcoding, `out` what
// is shown.
size_t showPiece(ScreenState& state, ControlState& controls, const uint8_t* piece, size_t count, bool last,
                 bool keepLineEnds, uint8_t* transcoded, uint8_t* out) {
  if (screen.utf8) {
    size_t length = toScreen(state, piece, count, transcoded);
    if (last) length += releaseHeld(state, transcoded + length);
    piece = transcoded;
    count = length;
  }
  return showControls(controls, piece, count, screen.utf8, keepLineEnds, out);
}

}  // namespace

// toScreen's output holds whole sequences only, so showControls sees each C1
// control's two bytes together.
ErrorNumber writeToScreen(const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  uint8_t transcoded[(sizeof screen.state.held + kChunk) * kMostScreenBytesPerByte];
  uint8_t out[sizeof transcoded * kMostScreenBytesPerByte + kMostScreenBytesPerByte];
  taken = 0;
  while (taken < count) {
    uint16_t chunk = count - taken < kChunk ? static_cast<uint16_t>(count - taken) : kChunk;
    size_t shown = showPiece(screen.state, screen.controls, bytes + taken, chunk, false, true, transcoded, out);
    if (ErrorNumber error = writeAll(out, shown)) return error;
    taken = static_cast<uint16_t>(taken + chunk);
  }
  return 0;
}

void finishScreen() {
  if (!screen.terminal) return;
  uint8_t released[sizeof screen.state.held * kMostScreenBytesPerByte];
  uint8_t out[sizeof released * kMostScreenBytesPerByte + 2 * kMostScreenBytesPerByte];
  size_t shown = showPiece(screen.state, screen.controls, nullptr, 0, true, true, released, out);
  shown += releaseHeldReturn(screen.controls, screen.utf8, out + shown);
  writeAll(out, shown);  // the end: a failure is ignored
}

namespace {

// Bytes for a line of standard error, as the screen shows them, CR and LF too.
size_t showForErrors(const uint8_t* bytes, size_t count, uint8_t* out) {
  ControlState controls = {};
  size_t written = 0;
  ScreenState state = {};
  uint8_t transcoded[kChunk * kMostScreenBytesPerByte + sizeof state.held * kMostScreenBytesPerByte];
  for (size_t at = 0; at < count;) {
    size_t piece = count - at < kChunk ? count - at : kChunk;
    written += showPiece(state, controls, bytes + at, piece, at + piece == count, false, transcoded, out + written);
    at += piece;
  }
  return written;
}

}  // namespace

size_t nameForErrors(const uint8_t* name, size_t count, uint8_t* out) {
  if (!screen.errorsTerminal) {
    memcpy(out, name, count);
    return count;
  }
  return showForErrors(name, count, out);
}

size_t textForErrors(const uint8_t* text, size_t count, uint8_t* out) {
  if (!screen.localeAsked) askLocale();
  return showForErrors(text, count, out);
}

}  // namespace platform::posix
