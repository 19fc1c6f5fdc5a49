// The console window: the program's bytes as characters through WriteConsoleW,
// whatever the console's code page; to a file or a pipe they go out as they are.
#include <windows.h>

#include "platform/characters.h"
#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace platform::windows {
namespace {

struct Console {
  bool isConsole;
  ScreenState state;
};
Console console = {};

constexpr uint16_t kChunk = 128;  // the console record's drain

ErrorNumber writeUnits(const uint16_t* units, size_t count) {
  HANDLE out = win32Handle(kStandardOutput);
  while (count > 0) {
    DWORD put = 0;
    if (!inSystem([&] { return systemCalls.writeConsole(out, units, static_cast<DWORD>(count), &put, nullptr); }))
      return static_cast<ErrorNumber>(GetLastError());
    if (put == 0) return ERROR_WRITE_FAULT;
    units += put;
    count -= put;
  }
  return 0;
}

ErrorNumber writeCharacters(const uint32_t* characters, size_t count) {
  uint16_t units[(sizeof console.state.held + kChunk) * 2];
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += putUtf16(characters[i], units + length);
  return writeUnits(units, length);
}

}  // namespace

void chooseConsole() {
  DWORD mode = 0;
  console = {};
  console.isConsole = systemCalls.getConsoleMode(win32Handle(kStandardOutput), &mode) != 0;
}

bool writesToConsole() { return console.isConsole; }

// `taken` counts the bytes given (held ones included), not the units written.
ErrorNumber writeToConsole(const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  uint32_t characters[sizeof console.state.held + kChunk];
  taken = 0;
  while (taken < count) {
    uint16_t chunk = count - taken < kChunk ? static_cast<uint16_t>(count - taken) : kChunk;
    size_t made = toCharacters(console.state, bytes + taken, chunk, characters);
    if (ErrorNumber error = writeCharacters(characters, made)) return error;
    taken = static_cast<uint16_t>(taken + chunk);
  }
  return 0;
}

void finishConsole() {
  if (!console.isConsole) return;
  uint32_t characters[sizeof console.state.held];
  writeCharacters(characters, releaseHeldCharacters(console.state, characters));  // the end: a failure is ignored
}

}  // namespace platform::windows
