// The fuzzing build's end of the process: the way out jumps back to the
// fuzzer with its exit status, so one process runs many conversions.
#pragma once

namespace fuzzing {

/// Runs `body` until the way out ends it; gives that exit status, or -1 when
/// the body returned without taking the way out.
int runToEnd(void (*body)());

}  // namespace fuzzing
