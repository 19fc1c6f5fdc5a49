// CommandLineToArgvW's rule over UTF-8: the bytes it treats specially are all
// ASCII, and no byte of a longer UTF-8 sequence is ASCII.
#include "platform/windows/arguments.h"

namespace platform::windows {
namespace {

bool isBlank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

// The program's name: up to the next quote when it starts with one (no
// backslash means anything there), else up to the first blank.
uint32_t skipProgramName(const uint8_t* line, uint32_t length) {
  uint32_t at = 0;
  if (length > 0 && line[0] == '"') {
    for (at = 1; at < length && line[at] != '"';) ++at;
    return at < length ? at + 1 : at;
  }
  while (at < length && !isBlank(line[at])) ++at;
  return at;
}

}  // namespace

uint32_t splitCommandLine(uint8_t* line, uint32_t length, RawText* arguments, uint32_t capacity) {
  uint32_t read = skipProgramName(line, length);
  uint32_t write = 0;
  uint32_t count = 0;
  while (true) {
    while (read < length && isBlank(line[read])) ++read;
    if (read == length) return count;
    uint32_t start = write;
    uint32_t quotes = 0;      // 1 inside quotes
    uint32_t backslashes = 0;  // just before this byte
    while (read < length && !(isBlank(line[read]) && quotes == 0)) {
      uint8_t byte = line[read++];
      if (byte == '\\') {
        ++backslashes;
        line[write++] = byte;
        continue;
      }
      if (byte != '"') {
        backslashes = 0;
        line[write++] = byte;
        continue;
      }
      write -= backslashes / 2;  // each pair is one backslash
      if (backslashes % 2 == 1) {
        line[write - 1] = '"';  // the odd one escapes the quote
      } else {
        ++quotes;
      }
      backslashes = 0;
      // In a run of quotes, every third one stands for itself.
      for (; read < length && line[read] == '"'; ++read) {
        if (++quotes == 3) {
          line[write++] = '"';
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
    }
    if (count < capacity) arguments[count++] = {line + start, write - start};
  }
}

}  // namespace platform::windows
