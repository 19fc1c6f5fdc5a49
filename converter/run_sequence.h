// The whole run from the command line to exit status 0: names and banner,
// the two file buffers, loading, rewriting, closing.
#pragma once

#include "converter/command_line.h"

namespace converter {

/// The program's entry after start-up; every path ends the process.
[[noreturn]] void runConverter();

/// The same where the system's tools take options (-c, -h, -V, --): the
/// check, the help, the version, or an unknown option refused (status 1).
[[noreturn]] void runWithOptions(const SystemFacts& system);

/// The same on DOS, whose one switch is /C: the check.
[[noreturn]] void runWithDosSwitch();

}  // namespace converter
