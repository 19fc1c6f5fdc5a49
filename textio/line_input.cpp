// Line input: every operation is one scan over the buffered bytes, refilling
// only when the buffer is used up and continuing exactly where it stopped.
#include "textio/line_input.h"

#include "platform/profile.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/number_read.h"

namespace textio {
namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kEndOfFileMark = 0x1A;  // SUB: nothing behind it is ever read
constexpr uint8_t kLastSeparator = 32;    // readInteger passes over bytes up to this one
constexpr uint8_t kFieldCapacity = 32;

// The checks and the cursor moves of every operation are inlined into it, so
// that a line read from the buffer costs few instructions beside its bytes.
[[gnu::always_inline]] inline bool readyForInput(LineFile& file) {
  if (IoStatus != 0) return false;
  if (file.mode != FileMode::input) {
    IoStatus = kErrorNotForInput;
    return false;
  }
  return true;
}

// Refills when the buffer is used up; false at a SUB, at the end, on a failure.
bool refillForByte(LineFile& file) {
  if (file.position < file.filled) return false;
  keepFailure(file.transfer(file));
  return file.position < file.readable;
}

// Makes sure an unread byte before the first SUB is at `position`. A SUB is
// never consumed, so once one is next the file stays at its end.
[[gnu::always_inline]] inline bool haveByte(LineFile& file) {
  return file.position < file.readable || refillForByte(file);
}

[[gnu::always_inline]] inline const uint8_t* windowStart(const LineFile& file) { return file.buffer + file.position; }
[[gnu::always_inline]] inline const uint8_t* windowEnd(const LineFile& file) { return file.buffer + file.readable; }

// The first byte in [from, end) that ends a line, or end: one search for CR
// or LF where the processor has one, else one search for CR, then, where LF
// ends lines too, one for LF before it.
[[gnu::always_inline]] inline const uint8_t* searchLineEnd(const LineFile& file, const uint8_t* from,
                                                          const uint8_t* end) {
  if constexpr (kFindsEitherLineEnd) {
    if (file.lineEnds == LineEnds::carriageReturnOrLineFeed)
      return findCarriageReturnOrLineFeed(from, end, file.buffer + file.capacity);
  }
  const uint8_t* found = findByteInBuffer(from, end, kCarriageReturn);
  const uint8_t* stop = found ? found : end;
  if (file.lineEnds == LineEnds::carriageReturnOrLineFeed) {
    if (const uint8_t* lineFeed = findByteInBuffer(from, stop, kLineFeed)) return lineFeed;
  }
  return stop;
}

[[gnu::always_inline]] inline void advanceTo(LineFile& file, const uint8_t* at) { file.position = static_cast<uint16_t>(at - file.buffer); }

// Up to nine digits, without a sign, as control files write their numbers:
// no bound can be passed, so none is tested.
constexpr int32_t kDigitsWithinBounds = 9;

// A decimal magnitude within `limit`, or false. The bound is split once into
// its tenth and last digit, so each digit is tested without a division and in
// 32 bits, as the 16-bit build wants.
bool parseDecimal(const uint8_t* digits, const uint8_t* end, uint32_t limit, uint32_t& magnitude) {
  if (digits == end) return false;
  const uint32_t tenth = limit / 10;
  const uint32_t lastDigit = limit % 10;
  uint32_t value = 0;
  for (const uint8_t* at = digits; at < end; ++at) {
    if (*at < '0' || *at > '9') return false;
    uint32_t digit = static_cast<uint32_t>(*at - '0');
    if (value > tenth || (value == tenth && digit > lastDigit)) return false;
    value = value * 10 + digit;
  }
  magnitude = value;
  return true;
}

int hexDigitValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

// The low 32 bits of the digits; in protected mode a value wider than that is bad.
bool parseHexadecimal(const uint8_t* digits, const uint8_t* end, uint32_t& bits) {
  if (digits == end) return false;
  bits = 0;
  for (const uint8_t* at = digits; at < end; ++at) {
    int digit = hexDigitValue(*at);
    if (digit < 0) return false;
    if ((bits >> 28) != 0 && platform::activeProfile().wideHexIsBad) return false;
    bits = (bits << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

bool parseField(const uint8_t* field, const uint8_t* end, int32_t& value) {
  bool negative = *field == '-';
  if (*field == '+' || *field == '-') ++field;
  uint32_t bits;
  bool good = field < end && *field == '$'
                  ? parseHexadecimal(field + 1, end, bits)
                  : parseDecimal(field, end, negative ? 0x80000000u : 0x7FFFFFFFu, bits);
  if (!good) return false;
  value = static_cast<int32_t>(negative ? 0u - bits : bits);  // two's complement, as on the target
  return true;
}

// A line that goes on after the buffer's end: refill and go on.
uint8_t readLineAcrossRefills(LineFile& file, uint8_t* bytes, uint8_t length, uint8_t capacity) {
  uint8_t* into = bytes + length;
  uint8_t* const full = bytes + capacity;
  while (into < full && haveByte(file)) {
    const uint8_t* from = windowStart(file);
    const uint8_t* end = windowEnd(file) - from > full - into ? from + (full - into) : windowEnd(file);
    const uint8_t* stop = searchLineEnd(file, from, end);
    copyBytes(into, from, static_cast<uint32_t>(stop - from));
    into += stop - from;
    advanceTo(file, stop);
    if (stop < end) break;  // the line end, left unread
  }
  return static_cast<uint8_t>(into - bytes);
}

// The operations' work once the file is known to be ready for input.

// Mostly the line and its end lie in the buffer: one search, one copy.
uint8_t copyLine(LineFile& file, uint8_t* bytes, uint8_t capacity) {
  uint32_t window = static_cast<uint32_t>(file.readable - file.position);
  uint32_t limit = window < capacity ? window : capacity;
  const uint8_t* from = windowStart(file);
  const uint8_t* stop = searchLineEnd(file, from, from + limit);
  uint32_t length = static_cast<uint32_t>(stop - from);
  copyLineBytes(bytes, from, length);
  advanceTo(file, stop);
  if (length < limit || limit == capacity) return static_cast<uint8_t>(length);  // its end, or the text full
  return readLineAcrossRefills(file, bytes, static_cast<uint8_t>(length), capacity);
}

// A line end that is not next with the byte after it in the buffer: search,
// refill and go on.
[[gnu::noinline]] void passLineEndAcrossRefills(LineFile& file) {
  while (haveByte(file)) {
    const uint8_t* stop = searchLineEnd(file, windowStart(file), windowEnd(file));
    advanceTo(file, stop);
    if (stop == windowEnd(file)) continue;
    file.position++;
    if (*stop == kCarriageReturn && haveByte(file) && file.buffer[file.position] == kLineFeed) file.position++;
    return;
  }
}

// Mostly a readLine has left the line end next, with the byte after it in the
// buffer: passed in place, inlined into each operation that ends a line.
[[gnu::always_inline]] inline void passLineEnd(LineFile& file) {
  if (file.position + 1 < file.readable) {
    uint8_t next = file.buffer[file.position];
    if (next == kCarriageReturn) {
      file.position = static_cast<uint16_t>(file.position + (file.buffer[file.position + 1] == kLineFeed ? 2 : 1));
      return;
    }
    if (next == kLineFeed && file.lineEnds == LineEnds::carriageReturnOrLineFeed) {
      file.position++;
      return;
    }
  }
  passLineEndAcrossRefills(file);
}

// Any field: separators passed first, a sign, hexadecimal, a field that goes
// on after a refill.
[[gnu::noinline]] int32_t takeAnyInteger(LineFile& file) {
  for (;;) {
    const uint8_t* at = windowStart(file);
    const uint8_t* end = windowEnd(file);
    while (at < end && *at <= kLastSeparator) ++at;
    advanceTo(file, at);
    if (at < end) break;
    if (!refillForByte(file)) return 0;  // an empty field
  }

  // Mostly a field is a few digits and then a separator, within the buffer.
  const uint8_t* start = windowStart(file);
  const uint8_t* at = start;
  const uint8_t* digitsEnd = windowEnd(file) - at > kDigitsWithinBounds ? at + kDigitsWithinBounds : windowEnd(file);
  uint32_t plain = 0;
  for (uint32_t digit; at < digitsEnd && (digit = static_cast<uint32_t>(*at - '0')) <= 9; ++at) plain = plain * 10 + digit;
  if (at != start && at < windowEnd(file) && *at <= kLastSeparator) {
    advanceTo(file, at);
    return static_cast<int32_t>(plain);
  }

  // A field that ends inside the buffer is parsed where it lies; one that
  // reaches the end of the buffer may go on after a refill, so it is copied.
  const uint8_t* limit = windowEnd(file) - start > kFieldCapacity ? start + kFieldCapacity : windowEnd(file);
  at = start;
  while (at < limit && *at > kLastSeparator) ++at;
  uint8_t field[kFieldCapacity];
  if (at < windowEnd(file) || at - start == kFieldCapacity) {
    advanceTo(file, at);
  } else {
    uint8_t length = 0;
    while (length < kFieldCapacity && haveByte(file) && file.buffer[file.position] > kLastSeparator)
      field[length++] = file.buffer[file.position++];
    start = field;
    at = field + length;
  }

  int32_t value = 0;
  if (!parseField(start, at, value)) {
    IoStatus = kErrorBadNumber;
    return 0;
  }
  return value;
}

// What an operation that reads a number does with the digits of a plain
// field: the one that keeps them copies them where there is room for it
// (kRoomForInlinePaths), when no zero leads them (then they are the value's
// plain decimal form); the DOS programs, whose size counts, format the value
// where it is written.
struct NoDigits {
  [[gnu::always_inline]] void take(const uint8_t*, uint32_t) {}
};
struct KeepDigits {
  KeptDigits& kept;
  [[gnu::always_inline]] void take(const uint8_t* first, uint32_t count) {
    if (!kRoomForInlinePaths || (*first == '0' && count > 1)) return;
    copyLineBytes(kept.digits, first, count);
    kept.length = static_cast<uint8_t>(count);
  }
};

// Mostly a field is a few digits at the line's start and then a separator,
// with the buffer going on past the most digits taken in one scan: parsed in
// that scan (a word at a time where kDigitsByWord), inlined into each
// operation; any other, as it comes.
template <typename Digits>
[[gnu::always_inline]] inline int32_t takeInteger(LineFile& file, Digits digits) {
  const uint8_t* start = windowStart(file);
  if (windowEnd(file) - start > kDigitsWithinBounds) {
    if constexpr (kDigitsByWord) {
      uint32_t value = 0;
      uint32_t count = leadingDigits(start, value);
      if (count > 0 && count < 8 && start[count] <= kLastSeparator) {
        advanceTo(file, start + count);
        digits.take(start, count);
        return static_cast<int32_t>(value);
      }
    }
    const uint8_t* at = start;
    uint32_t plain = 0;
    for (uint32_t digit; at < start + kDigitsWithinBounds && (digit = static_cast<uint32_t>(*at - '0')) <= 9; ++at)
      plain = plain * 10 + digit;
    if (at != start && *at <= kLastSeparator) {
      advanceTo(file, at);
      digits.take(start, static_cast<uint32_t>(at - start));
      return static_cast<int32_t>(plain);
    }
  }
  return takeAnyInteger(file);
}

// The line end is passed only while no failure waits, as a skipLine of its own would.
[[gnu::always_inline]] inline void passLineEndUnlessFailed(LineFile& file) {
  if (IoStatus == 0) passLineEnd(file);
}

}  // namespace

uint16_t fillFromFile(LineFile& file) {
  uint16_t delivered = 0;
  platform::ErrorNumber error = platform::readBlock(file.handle, file.buffer, file.capacity, delivered);
  file.position = 0;
  file.filled = error ? 0 : delivered;
  const uint8_t* mark = findByte(file.buffer, file.buffer + file.filled, kEndOfFileMark);
  file.readable = mark ? static_cast<uint16_t>(mark - file.buffer) : file.filled;
  return error;
}

void openForReading(LineFile& file) {
  if (!beginOpening(file, FileMode::input)) return;
  uint16_t refused = file.opener(file);
  file.transfer = fillFromFile;
  file.afterWrite = nullptr;
  file.closer = releaseHandle;
  if (refused) {
    IoStatus = refused;
    file.mode = FileMode::closed;
  }
}

uint8_t readLineInto(LineFile& file, uint8_t* bytes, uint8_t capacity) {
  if (!readyForInput(file)) return 0;
  return copyLine(file, bytes, capacity);
}

void skipLine(LineFile& file) {
  if (readyForInput(file)) passLineEnd(file);
}

uint8_t readAndSkipLineInto(LineFile& file, uint8_t* bytes, uint8_t capacity) {
  if (!readyForInput(file)) return 0;
  uint8_t length = copyLine(file, bytes, capacity);
  passLineEndUnlessFailed(file);
  return length;
}

// The line stays where it lies when it and its whole line end are in the
// buffer, so that passing the end cannot refill over it.
TextView readAndSkipLineInPlace(LineFile& file, BoundedText<255>& spare) {
  if (!readyForInput(file)) return {spare.bytes, 0};
  uint32_t window = static_cast<uint32_t>(file.readable - file.position);
  uint32_t limit = window < spare.capacity ? window : spare.capacity;
  const uint8_t* from = windowStart(file);
  const uint8_t* stop = searchLineEnd(file, from, from + limit);
  bool endHere = stop < from + limit && (*stop != kCarriageReturn || stop + 1 < windowEnd(file));
  if (!endHere) {
    spare.length = readAndSkipLineInto(file, spare.bytes, spare.capacity);
    return view(spare);
  }
  bool pair = *stop == kCarriageReturn && stop[1] == kLineFeed;
  advanceTo(file, stop + (pair ? 2 : 1));
  return {from, static_cast<uint32_t>(stop - from)};
}

int32_t readInteger(LineFile& file) {
  if (!readyForInput(file)) return 0;
  return takeInteger(file, NoDigits{});
}

int32_t readIntegerLine(LineFile& file, KeptDigits& kept) {
  if (kRoomForInlinePaths) kept.length = 0;  // the DOS programs never look
  if (!readyForInput(file)) return 0;
  int32_t value = takeInteger(file, KeepDigits{kept});
  passLineEndUnlessFailed(file);
  return value;
}

bool atEndOrRefill(LineFile& file) {
  if (!readyForInput(file)) return true;
  return !haveByte(file);
}

}  // namespace textio
