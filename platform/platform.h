// The operating-system services the program uses, and nothing else: files,
// standard output, the command line, the user interrupt and the end of the process.
//
// The converter and the text layer reach the system only through these calls
// (the entry points in programs/ also set up their system's own side), so a
// port to another system is a second implementation of this header and an entry point.
#pragma once

#include <cstdint>

namespace platform {

using Handle = uint16_t;
constexpr Handle kStandardInput = 0;
constexpr Handle kStandardOutput = 1;
/// Handles up to this one belong to the process and are never closed (0 to 2 here).
constexpr Handle kLastStandardHandle = 2;

/// The system's own error number; 0 is success.
using ErrorNumber = uint16_t;

/// What an open refused because of a name too long to use whole returns.
extern const ErrorNumber kNameTooLong;

/// The longest file name the program keeps whole, in bytes: the build of each
/// system sets NAMEFIT_LONGEST_NAME to what its calls take (POSIX: PATH_MAX
/// less the terminating zero); without it, 255, the DOS programs' limit.
#ifdef NAMEFIT_LONGEST_NAME
constexpr uint32_t kLongestName = NAMEFIT_LONGEST_NAME;
#else
constexpr uint32_t kLongestName = 255;
#endif

/// Bytes counted, not ended by a zero: a file name (with no zero byte in it) or
/// the command line.
struct RawText {
  const uint8_t* bytes;
  uint32_t length;
};

// ---- Files. A name is used exactly as given, and lives as long as the run
// (the command line's, or the program's own): the platform may keep it to name
// the file in a message, and makes of it what its calls take.

/// Opens an existing file for reading only. A directory is refused.
ErrorNumber openExisting(RawText name, Handle& handle);

/// Opens `name` for writing from its start. A regular file, or a name that does
/// not exist yet, is written into a fresh file beside it that replaces it only
/// when closeHandle has written everything through; a device or FIFO is written
/// directly, and a name of an open descriptor (/dev/stdout, however spelled,
/// or the very file standard output is) through that descriptor. An existing
/// file that may not be written, or not replaced where it stands, is refused.
ErrorNumber createFile(RawText name, Handle& handle);

/// One system read of up to `capacity` bytes; `delivered` 0 is the end of the file.
ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered);

/// One system write; `taken` may come back below `count`.
ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken);

/// True when the error means the medium can take no more bytes.
bool meansDiskFull(ErrorNumber error);

/// Closes a handle. A replacing file is flushed to the disk and only then put in
/// place of its target; one that lost bytes to a failed write is thrown away.
ErrorNumber closeHandle(Handle handle);

/// Whether the handle is a character device (a terminal, /dev/null).
bool isCharacterDevice(Handle handle);

/// Throws away every replacing file not yet closed, leaving each target as it
/// was. Safe to call from the interrupt handler.
void abandonReplacements();

// ---- The command line. DOS hands the program one raw line to split by its own
// rule; POSIX has split it already, and each element is one argument, whole.
struct CommandLine {
  bool split;                ///< the system has split it: `arguments` holds it
  RawText raw;               ///< the raw line, for the program to split
  const RawText* arguments;  ///< the arguments already split, each whole (an empty one too)
  uint32_t count;            ///< how many `arguments` there are
};
CommandLine commandLine();

// ---- The user interrupt (Ctrl-C) and device-level (critical) errors.
/// Installs the program's handlers; `action` runs the way out and never
/// returns. `emptyConsole` writes what the console holds before a signal
/// other than Ctrl-C ends the process (SIGTERM and the like; POSIX only).
void armInterrupt(void (*action)(), void (*emptyConsole)());
/// From here on an interrupt is ignored (the way out is under way).
void ignoreInterrupt();
/// Puts back the handlers that were in place before armInterrupt.
void restoreHandlers();

// ---- The end.
[[noreturn]] void endProcess(uint8_t status);

}  // namespace platform
