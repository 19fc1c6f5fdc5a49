// The console: standard output through its own 128-byte buffer, open for the
// whole run; every message of the program goes through it.
#pragma once

#include "textio/line_file.h"

namespace textio {

extern LineFile Console;

/// Binds Console to standard output and opens it; asks only whether it is a device.
void openConsole();

}  // namespace textio
