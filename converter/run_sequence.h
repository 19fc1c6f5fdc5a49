// The whole run from the command line to exit status 0: names and banner,
// the two file buffers, loading, rewriting, closing.
#pragma once

#include "textio/bounded_text.h"

namespace converter {

/// The program's entry after start-up; every path ends the process.
[[noreturn]] void runConverter();

/// The same where the system's tools take options (-h, -V, --): `package`
/// names the package and its version for -V.
[[noreturn]] void runConverterWithOptions(textio::TextView package);

}  // namespace converter
