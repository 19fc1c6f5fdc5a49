// Every exit status the program can end with, and the run-time error codes
// that the text layer and the converter raise.
#pragma once

#include <cstdint>

namespace textio {

using ExitStatus = uint8_t;

constexpr ExitStatus kExitSuccess = 0;
constexpr ExitStatus kExitUsage = 1;          ///< no argument: the usage screen
constexpr ExitStatus kExitLowMemory = 1;      ///< too little memory to load the descriptions
constexpr ExitStatus kExitCannotOpen = 99;    ///< a data file failed to open or to be created
constexpr ExitStatus kExitInterrupted = 255;  ///< Ctrl-C

// Run-time error codes beside the system's own error numbers.
constexpr uint16_t kErrorInputEndsEarly = 100;  ///< CONTROL.DAT ends before an announced conference's number or name line
constexpr uint16_t kErrorDiskFull = 101;        ///< a disk write took fewer bytes than given
constexpr uint16_t kErrorNotBound = 102;        ///< opening a file never bound
constexpr uint16_t kErrorNotOpen = 103;         ///< closing a file not open
constexpr uint16_t kErrorNotForInput = 104;     ///< reading a file not open for input
constexpr uint16_t kErrorNotForOutput = 105;    ///< writing a file not open for output
constexpr uint16_t kErrorBadNumber = 106;       ///< a number field that is not a signed 32-bit integer
constexpr uint16_t kErrorOutOfMemory = 203;     ///< a memory request that cannot be met

}  // namespace textio
