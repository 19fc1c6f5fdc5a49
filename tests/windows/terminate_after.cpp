// terminate-after.exe MILLISECONDS PROGRAM [ARGUMENT...]: runs PROGRAM and ends
// it with TerminateProcess (what taskkill /F does) after MILLISECONDS, unless
// it has ended by then. Ends with PROGRAM's status (251 once terminated), or 250
// when PROGRAM cannot start.
#include <windows.h>

#include "tests/windows/child_process.h"

int main() {
  using test_helpers::argument;
  constexpr int kCannot = 250;
  constexpr DWORD kTerminated = 251;
  if (!argument(2)) return kCannot;
  DWORD delay = 0;
  for (const wchar_t* c = argument(1); *c >= L'0' && *c <= L'9'; ++c)
    delay = delay * 10 + static_cast<DWORD>(*c - L'0');
  PROCESS_INFORMATION child;
  if (!test_helpers::startChild(2, child)) return kCannot;
  if (WaitForSingleObject(child.hProcess, delay) == WAIT_TIMEOUT) TerminateProcess(child.hProcess, kTerminated);
  return static_cast<int>(test_helpers::waitForChild(child));
}
