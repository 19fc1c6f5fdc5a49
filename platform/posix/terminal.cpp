// The screen's transcoding: UTF-8 where the bytes are UTF-8, code page 437 elsewhere.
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
  bool transcodes;
  ScreenState state;
};
Screen screen = {};

constexpr uint16_t kChunk = 128;  // the console's drain

ErrorNumber writeAll(const uint8_t* bytes, size_t count) {
  size_t taken = 0;
  return writeConsole(bytes, count, true, taken);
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

void chooseScreen() {
  screen = {};
  if (!isatty(kStandardOutput) || !setlocale(LC_CTYPE, "")) return;
  screen.transcodes = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  setlocale(LC_CTYPE, "C");  // nothing else here depends on the locale
}

bool screenTranscodes() { return screen.transcodes; }

ErrorNumber writeToScreen(const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  uint8_t out[(sizeof screen.state.held + kChunk) * kMostScreenBytesPerByte];
  taken = 0;
  while (taken < count) {
    uint16_t chunk = count - taken < kChunk ? static_cast<uint16_t>(count - taken) : kChunk;
    if (ErrorNumber error = writeAll(out, toScreen(screen.state, bytes + taken, chunk, out))) return error;
    taken = static_cast<uint16_t>(taken + chunk);
  }
  return 0;
}

void finishScreen() {
  if (!screen.transcodes) return;
  uint8_t out[sizeof screen.state.held * kMostScreenBytesPerByte];
  writeAll(out, releaseHeld(screen.state, out));  // the end: a failure is ignored
}

}  // namespace platform::posix
