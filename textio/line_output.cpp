// Line output: appends fill the buffer and hand it over the moment it is full;
// a device also gets its bytes at the end of every group.
#include "textio/line_output.h"

#include "textio/exit_status.h"
#include "textio/io_status.h"

namespace textio {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kLongestNumber = 11;  // -2147483648

bool readyForOutput(LineFile& file) {
  if (IoStatus != 0) return false;
  if (file.mode != FileMode::output) {
    IoStatus = kErrorNotForOutput;
    return false;
  }
  return true;
}

// A failed transfer does not stop the append: it goes on filling and emptying.
// Most appends fit with room to spare: one copy, and nothing to hand over.
void append(LineFile& file, const uint8_t* bytes, uint32_t count) {
  if (!readyForOutput(file)) return;
  if (count < static_cast<uint32_t>(file.capacity - file.position)) {
    copyBytes(file.buffer + file.position, bytes, count);
    file.position = static_cast<uint16_t>(file.position + count);
    return;
  }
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

void padTo(LineFile& file, uint16_t width, uint32_t length) {
  for (uint32_t blanks = width > length ? width - length : 0; blanks > 0; --blanks) append(file, &kBlank, 1);
}

uint8_t formatDecimal(int32_t value, uint8_t (&digits)[kLongestNumber]) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint8_t at = kLongestNumber;
  do {
    digits[--at] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--at] = '-';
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
  padTo(file, width, text.length);
  if (text.length > 0) append(file, text.bytes, text.length);
}

void writeChar(LineFile& file, uint8_t byte, uint16_t width) {
  padTo(file, width, 1);
  append(file, &byte, 1);
}

void writeInteger(LineFile& file, int32_t value, uint16_t width) {
  uint8_t digits[kLongestNumber];
  uint8_t first = formatDecimal(value, digits);
  padTo(file, width, static_cast<uint32_t>(kLongestNumber - first));
  append(file, digits + first, static_cast<uint32_t>(kLongestNumber - first));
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
