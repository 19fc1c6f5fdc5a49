// The test helpers' way to run a program under them: the helper's own
// arguments first, then the program and its arguments, passed on unchanged.
#pragma once

#include <windows.h>

namespace test_helpers {

/// Starts argument `first` of this process's command line and those after it
/// as a child that shares the standard handles. False when it cannot start.
bool startChild(int first, PROCESS_INFORMATION& child);

/// This process's argument `index` (0 is the helper itself), or nullptr.
const wchar_t* argument(int index);

/// Waits for the child and returns its exit status.
DWORD waitForChild(const PROCESS_INFORMATION& child);

}  // namespace test_helpers
