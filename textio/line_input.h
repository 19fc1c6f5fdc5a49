// Reading text files by lines and by integer fields: where a line ends, what
// ends the file (its end, or a SUB byte), and how a number is taken.
#pragma once

#include <cstdint>

#include "textio/bounded_text.h"
#include "textio/io_status.h"
#include "textio/line_file.h"
#include "textio/number_read.h"

namespace textio {

/// Opens the bound file for reading (the empty name is standard input).
void openForReading(LineFile& file);

/// Copies the current line's bytes, up to the text's capacity; the line end stays unread.
uint8_t readLineInto(LineFile& file, uint8_t* bytes, uint8_t capacity);

template <uint8_t kCapacity>
void readLine(LineFile& file, BoundedText<kCapacity>& text) {
  text.length = readLineInto(file, text.bytes, kCapacity);
}

/// Consumes the rest of the line and its line end.
void skipLine(LineFile& file);

/// readLine, then skipLine, as one operation: the pair the converter makes of
/// every line it reads.
uint8_t readAndSkipLineInto(LineFile& file, uint8_t* bytes, uint8_t capacity);

/// Where the processor compares 16 bytes at once, a line of fewer than 16
/// bytes and shorter than `capacity`, whose line end lies in the buffer with a
/// byte after it, is read and passed inline: mostly a conference's name. False
/// when the line is any other, for the operation to read it.
[[gnu::always_inline]] inline bool readShortLineAndSkip(LineFile& file, uint8_t* bytes, uint8_t capacity,
                                                       uint8_t& length) {
#if defined(__SSE2__)
  if (IoStatus != 0 || file.mode != FileMode::input || file.readable - file.position <= 16) return false;
  const uint8_t* from = file.buffer + file.position;
  uint32_t ends = lineEndsAmong16(from, file.lineEnds == LineEnds::carriageReturnOrLineFeed);
  if (ends == 0) return false;
  uint32_t count = static_cast<uint32_t>(__builtin_ctz(ends));
  if (count >= capacity) return false;
  copyLineBytes(bytes, from, count);
  bool pair = from[count] == '\r' && from[count + 1] == '\n';
  file.position = static_cast<uint16_t>(file.position + count + (pair ? 2 : 1));
  length = static_cast<uint8_t>(count);
  return true;
#else
  (void)file, (void)bytes, (void)capacity, (void)length;
  return false;
#endif
}

template <uint8_t kCapacity>
[[gnu::always_inline]] inline void readAndSkipLine(LineFile& file, BoundedText<kCapacity>& text) {
  if (!readShortLineAndSkip(file, text.bytes, kCapacity, text.length))
    text.length = readAndSkipLineInto(file, text.bytes, kCapacity);
}

/// readLine into `spare`, then skipLine, where the line is not copied when it
/// and its line end lie in the buffer: the view is of the buffer then, else of
/// `spare`. It holds until the next operation on the file.
TextView readAndSkipLineInPlace(LineFile& file, BoundedText<255>& spare);

/// Passes over bytes up to 32, then reads a field of at most 32 bytes: decimal or
/// $hexadecimal with an optional sign. An empty field is 0; a bad one sets 106.
int32_t readInteger(LineFile& file);

/// readInteger, then skipLine, as one operation; `kept` gets the field's
/// digits where they can be written back as they are (number_read.h). Where
/// there is room for inline paths and digits are read a word at a time
/// (kRoomForInlinePaths, kDigitsByWord), a line of up to 7 digits and no leading zero, in the buffer with its line end and a byte
/// after it (mostly a conference's number), is read inline; any other by
/// readIntegerLine.
int32_t readIntegerLine(LineFile& file, KeptDigits& kept);
[[gnu::always_inline]] inline int32_t readIntegerAndSkipLine(LineFile& file, KeptDigits& kept) {
  if constexpr (kRoomForInlinePaths && kDigitsByWord) {
    if (IoStatus == 0 && file.mode == FileMode::input && file.readable - file.position > 16) {
      const uint8_t* from = file.buffer + file.position;
      uint32_t value = 0;
      uint32_t count = leadingDigits(from, value);
      bool lineEnd = from[count] == '\r' || (from[count] == '\n' && file.lineEnds == LineEnds::carriageReturnOrLineFeed);
      if (count > 0 && count < 8 && lineEnd && (from[0] != '0' || count == 1)) {
        copyLineBytes(kept.digits, from, count);
        kept.length = static_cast<uint8_t>(count);
        bool pair = from[count] == '\r' && from[count + 1] == '\n';
        file.position = static_cast<uint16_t>(file.position + count + (pair ? 2 : 1));
        return static_cast<int32_t>(value);
      }
    }
  }
  return readIntegerLine(file, kept);
}

/// True at the end of the file, at a SUB byte, or while a failure is pending.
/// Inlined where an unread byte is in the buffer (mostly), else a call.
bool atEndOrRefill(LineFile& file);
[[gnu::always_inline]] inline bool atEnd(LineFile& file) {
  if (IoStatus == 0 && file.mode == FileMode::input && file.position < file.readable) return false;
  return atEndOrRefill(file);
}

/// The input step: refills the buffer from its start.
uint16_t fillFromFile(LineFile& file);

}  // namespace textio
