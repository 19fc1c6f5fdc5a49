// The one pending failure of all files, and the check that turns it into a
// run-time error: every read, group of writes and close is followed by IoCheck.
#pragma once

#include <cstdint>

namespace textio {

/// 0, or the first failure not yet taken; while it is set, reads and writes do nothing.
extern uint16_t IoStatus;

/// Stores a step's result; 0 leaves a pending failure in place.
inline void keepFailure(uint16_t status) {
  if (status != 0) IoStatus = status;
}

/// Returns IoStatus and clears it, for the callers that open files.
uint16_t takeIoStatus();

/// Ends the run with the run-time error report of IoStatus at the caller's place.
[[noreturn]] void failIoCheck(const char* file, uint32_t line);

/// Ends the run with a run-time error report when a failure is pending. The
/// place is worked out only then, as it takes a search of the table of files.
[[gnu::always_inline]] inline void IoCheck(const char* file = __builtin_FILE(), uint32_t line = __builtin_LINE()) {
  if (IoStatus != 0) failIoCheck(file, line);
}

}  // namespace textio
