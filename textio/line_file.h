// The record of one text file: handle, mode, buffer and cursors, and the steps
// chosen at opening that move its bytes, so no operation tests the kind of file.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "textio/bounded_text.h"

namespace textio {

enum class FileMode : uint16_t { unbound = 0, closed, input, output };

/// What ends an input line: CR (and CR LF) alone, as DOS text has it, or LF as
/// well, for files that an editor or an unpacker here wrote with LF line ends.
enum class LineEnds : uint8_t { carriageReturn, carriageReturnOrLineFeed };

struct LineFile;
/// A step returns 0 or a failure status.
using Step = uint16_t (*)(LineFile& file);

constexpr uint16_t kOwnBufferSize = 128;
constexpr uint32_t kNameCapacity = platform::kLongestName;

struct LineFile {
  platform::Handle handle;          ///< system handle; 0 standard input, 1 standard output
  FileMode mode;                    ///< unbound until bindFile sees the record
  uint16_t capacity;                ///< size of the buffer in use
  uint16_t position;                ///< input: next byte to hand out; output: bytes waiting
  uint16_t filled;                  ///< input: valid bytes in the buffer
  uint16_t readable;                ///< input: bytes of the buffer before its first SUB (filled when none)
  uint8_t* buffer;                  ///< the binder's buffer, or ownBuffer
  Step opener;                      ///< opens the file in the direction `mode` names
  Step transfer;                    ///< input: refills the buffer; output: hands the waiting bytes over
  Step afterWrite;                  ///< end of each group of writes; only for output to a device
  Step closer;                      ///< releases the handle
  LineEnds lineEnds;                ///< what ends an input line
  TextView name;                    ///< the bound name, the binder's bytes; longer than kNameCapacity: never opened
  uint8_t ownBuffer[kOwnBufferSize];
};

/// Binds the record to a name (cut at a zero byte) and to the caller's buffer,
/// or to its own 128 bytes when none is given. Never fails. The name is not
/// copied: it lives as long as the run (the command line's names do, and the
/// program's own), so that the record is small wherever names are long.
void bindFile(LineFile& file, TextView name, uint8_t* buffer = nullptr, uint16_t capacity = 0,
              LineEnds lineEnds = LineEnds::carriageReturn);

/// Output: hands over the waiting bytes, then releases the handle; input:
/// releases the handle. Runs even while a failure is pending.
void closeFile(LineFile& file);

/// The first step of both openings: closes an open file, refuses an unbound one
/// (102), and sets the new mode with empty cursors. False when refused.
bool beginOpening(LineFile& file, FileMode mode);

/// Closes the handle through the system, but never a standard handle.
uint16_t releaseHandle(LineFile& file);

}  // namespace textio
