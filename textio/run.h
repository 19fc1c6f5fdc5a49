// Start-up and the one way out of every run: the rest of the console is
// written, an unfinished output file is thrown away, and the process ends.
#pragma once

#include <cstdint>

#include "textio/exit_status.h"
#include "textio/place.h"

namespace textio {

/// Sets up the heap, the console and then the Ctrl-C handler. Cannot fail.
void startRun();

/// Ends the run with `status` and no report.
[[noreturn]] void stopRun(ExitStatus status);

/// Ends the run with the code as exit status and the report
/// "Runtime error CCC at SSSS:OOOO." after everything written to the console.
[[noreturn]] void reportRunTimeError(uint16_t code,
                                     uint16_t place = placeOffset(__builtin_FILE(), __builtin_LINE()));

}  // namespace textio
