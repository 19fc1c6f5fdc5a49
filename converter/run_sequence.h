// The whole run from the command line to exit status 0: names and banner,
// the two file buffers, loading, rewriting, closing.
#pragma once

namespace converter {

/// The program's entry after start-up; every path ends the process.
[[noreturn]] void runConverter();

}  // namespace converter
