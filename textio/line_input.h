// Reading text files by lines and by integer fields: where a line ends, what
// ends the file (its end, or a SUB byte), and how a number is taken.
#pragma once

#include <cstdint>

#include "textio/bounded_text.h"
#include "textio/io_status.h"
#include "textio/line_file.h"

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

template <uint8_t kCapacity>
void readAndSkipLine(LineFile& file, BoundedText<kCapacity>& text) {
  text.length = readAndSkipLineInto(file, text.bytes, kCapacity);
}

/// readLine into `spare`, then skipLine, where the line is not copied when it
/// and its line end lie in the buffer: the view is of the buffer then, else of
/// `spare`. It holds until the next operation on the file.
TextView readAndSkipLineInPlace(LineFile& file, BoundedText<255>& spare);

/// Passes over bytes up to 32, then reads a field of at most 32 bytes: decimal or
/// $hexadecimal with an optional sign. An empty field is 0; a bad one sets 106.
int32_t readInteger(LineFile& file);

/// readInteger, then skipLine, as one operation.
int32_t readIntegerAndSkipLine(LineFile& file);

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
