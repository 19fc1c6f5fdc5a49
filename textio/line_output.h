// Writing text files: exact bytes, CR LF line ends, plain decimal numbers, and
// the moment buffered bytes reach the system (a full buffer; a device's group end).
#pragma once

#include <cstdint>

#include "textio/bounded_text.h"
#include "textio/io_status.h"
#include "textio/line_file.h"
#include "textio/number_read.h"

namespace textio {

/// Creates or empties the bound file (the empty name is standard output).
void openForWriting(LineFile& file);

/// The appends; a width above the length puts that many less blanks in front.
void writeText(LineFile& file, TextView text, uint16_t width = 0);
void writeChar(LineFile& file, uint8_t byte, uint16_t width = 0);
void writeInteger(LineFile& file, int32_t value, uint16_t width = 0);

template <uint8_t kCapacity>
void writeText(LineFile& file, const BoundedText<kCapacity>& text, uint16_t width = 0) {
  writeText(file, view(text), width);
}

/// Appends CR LF and ends the group of writes.
void endLine(LineFile& file);

/// writeText, then endLine, as one operation: the pair the converter makes of
/// most lines it writes; and the same for a number.
void writeLine(LineFile& file, TextView text);
void writeIntegerLine(LineFile& file, int32_t value);

/// writeChar of one byte, inlined where there is room for inline paths and
/// the buffer has room to spare after it: mostly a progress dot.
[[gnu::always_inline]] inline void writeByte(LineFile& file, uint8_t byte) {
  if constexpr (kRoomForInlinePaths) {
    if (IoStatus == 0 && file.mode == FileMode::output && file.capacity - file.position > 1) {
      file.buffer[file.position++] = byte;
      return;
    }
  }
  writeChar(file, byte);
}

/// writeLine inlined for a line of up to 16 bytes into a file (not a device)
/// whose buffer has room for it to spare, where there is room for inline
/// paths (the 64-bit programs; the DOS programs keep the call): mostly a
/// conference's number and name.
[[gnu::always_inline]] inline void writeShortLine(LineFile& file, TextView text) {
  if constexpr (kRoomForInlinePaths) {
    if (IoStatus == 0 && file.mode == FileMode::output && !file.afterWrite && text.length <= 16 &&
        text.length + 2 < static_cast<uint32_t>(file.capacity - file.position)) {
      uint8_t* into = file.buffer + file.position;
      copyLineBytes(into, text.bytes, text.length);
      into[text.length] = '\r';
      into[text.length + 1] = '\n';
      file.position = static_cast<uint16_t>(file.position + text.length + 2);
      return;
    }
  }
  writeLine(file, text);
}

/// writeIntegerLine of a number read with `kept` (number_read.h): its
/// digits where they were kept, else the value's.
[[gnu::always_inline]] inline void writeIntegerLine(LineFile& file, int32_t value, const KeptDigits& kept) {
  if (kRoomForInlinePaths && kept.length > 0) return writeShortLine(file, {kept.digits, kept.length});
  writeIntegerLine(file, value);
}

template <uint8_t kCapacity>
void writeLine(LineFile& file, const BoundedText<kCapacity>& text) {
  writeLine(file, view(text));
}

/// Ends the group of writes without a line end.
void endWrite(LineFile& file);

/// The output steps: to a disk file (a short write is a full disk, 101), and
/// to a character device (passed through as it comes).
uint16_t drainToFile(LineFile& file);
uint16_t drainToDevice(LineFile& file);

}  // namespace textio
