// Line output: appends fill the buffer and hand it over the moment it is full;
// a device also gets its bytes at the end of every group.
#include "textio/line_output.h"

#include "textio/exit_status.h"
#include "textio/io_status.h"

namespace textio {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kLongestNumber = 11;  // -2147483648

// The checks and the copy of every append are inlined into the operation, so
// that a line written into the buffer costs few instructions beside its bytes.
[[gnu::always_inline]] inline bool readyForOutput(LineFile& file) {
  if (IoStatus != 0) return false;
  if (file.mode != FileMode::output) {
    IoStatus = kErrorNotForOutput;
    return false;
  }
  return true;
}

// A failed transfer does not stop the append: it goes on filling and emptying.
void appendAcrossDrains(LineFile& file, const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    uint32_t room = static_cast<uint32_t>(file.capacity - file.position);
    uint32_t take = count < room ? count : room;
    copyBytes(file.buffer + file.position, bytes, take);
    file.position = static_cast<uint16_t>(file.position + take);
    bytes += take;
    count -= take;
    if (file.position == file.capacity) keepFailure(file.transfer(file));
  }
}

// Most appends fit with room to spare: one copy, and nothing to hand over.
// One or two bytes (a character, a line end) are put in place: cheaper than a call.
[[gnu::always_inline]] inline void append(LineFile& file, const uint8_t* bytes, uint32_t count) {
  if (!readyForOutput(file)) return;
  if (count >= static_cast<uint32_t>(file.capacity - file.position)) return appendAcrossDrains(file, bytes, count);
  uint8_t* into = file.buffer + file.position;
  file.position = static_cast<uint16_t>(file.position + count);
  if (count == 0 || count > 2) return copyBytes(into, bytes, count);
  into[0] = bytes[0];
  if (count == 2) into[1] = bytes[1];
}

void padTo(LineFile& file, uint16_t width, uint32_t length) {
  for (uint32_t blanks = width - length; blanks > 0; --blanks) append(file, &kBlank, 1);
}

// The digits end at `end`; returns where they begin. Two digits at a time, from
// a table of the hundred pairs: half the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

uint8_t* formatDecimal(int32_t value, uint8_t* end) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint8_t* at = end;
  for (; magnitude >= 100; magnitude /= 100) {
    const char* pair = kDigitPairs + 2 * (magnitude % 100);
    *--at = static_cast<uint8_t>(pair[1]);
    *--at = static_cast<uint8_t>(pair[0]);
  }
  if (magnitude >= 10) {
    *--at = static_cast<uint8_t>(kDigitPairs[2 * magnitude + 1]);
    *--at = static_cast<uint8_t>(kDigitPairs[2 * magnitude]);
  } else {
    *--at = static_cast<uint8_t>('0' + magnitude);
  }
  if (value < 0) *--at = '-';
  return at;
}

uint16_t drain(LineFile& file, bool shortIsFull) {
  uint16_t waiting = file.position;
  file.position = 0;
  if (waiting == 0) return 0;
  uint16_t taken = 0;
  platform::ErrorNumber error = platform::writeBlock(file.handle, file.buffer, waiting, taken);
  if (!shortIsFull) return error;
  if (error != 0) return platform::meansDiskFull(error) ? kErrorDiskFull : error;
  return taken < waiting ? kErrorDiskFull : 0;
}

}  // namespace

uint16_t drainToFile(LineFile& file) { return drain(file, true); }

uint16_t drainToDevice(LineFile& file) { return drain(file, false); }

void openForWriting(LineFile& file) {
  if (!beginOpening(file, FileMode::output)) return;
  if (uint16_t refused = file.opener(file)) {
    IoStatus = refused;
    file.mode = FileMode::closed;
    return;
  }
  bool device = platform::isCharacterDevice(file.handle);
  file.transfer = device ? drainToDevice : drainToFile;
  file.afterWrite = device ? drainToDevice : nullptr;
  file.closer = releaseHandle;
}

void writeText(LineFile& file, TextView text, uint16_t width) {
  if (width > text.length) padTo(file, width, text.length);
  if (text.length > 0) append(file, text.bytes, text.length);
}

void writeChar(LineFile& file, uint8_t byte, uint16_t width) {
  if (width > 1) padTo(file, width, 1);
  append(file, &byte, 1);
}

void writeInteger(LineFile& file, int32_t value, uint16_t width) {
  uint8_t digits[kLongestNumber];
  uint8_t* first = formatDecimal(value, digits + kLongestNumber);
  uint32_t count = static_cast<uint32_t>(digits + kLongestNumber - first);
  if (width > count) padTo(file, width, count);
  append(file, first, count);
}

// Where the text and its line end fit with room to spare, one copy and the
// two bytes put in place; otherwise the two operations themselves.
void writeLine(LineFile& file, TextView text) {
  if (!readyForOutput(file)) return;
  if (text.length + 2 >= static_cast<uint32_t>(file.capacity - file.position)) {
    writeText(file, text);
    return endLine(file);
  }
  uint8_t* into = file.buffer + file.position;
  copyLineBytes(into, text.bytes, text.length);
  into[text.length] = '\r';
  into[text.length + 1] = '\n';
  file.position = static_cast<uint16_t>(file.position + text.length + 2);
  if (file.afterWrite) keepFailure(file.afterWrite(file));
}

void writeIntegerLine(LineFile& file, int32_t value) {
  uint8_t digits[kLongestNumber];
  uint8_t* first = formatDecimal(value, digits + kLongestNumber);
  writeLine(file, {first, static_cast<uint32_t>(digits + kLongestNumber - first)});
}

void endLine(LineFile& file) {
  bool refused = IoStatus != 0 || file.mode != FileMode::output;
  append(file, text("\r\n").bytes, 2);
  if (!refused && file.afterWrite) keepFailure(file.afterWrite(file));
}

void endWrite(LineFile& file) {
  if (file.afterWrite && IoStatus == 0) keepFailure(file.afterWrite(file));
}

}  // namespace textio
