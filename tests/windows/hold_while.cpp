// hold-while.exe FILE SHARING PROGRAM [ARGUMENT...]: holds FILE open for reading
// and writing, sharing only what SHARING names (r reading, w writing, d
// deleting, - nothing), while PROGRAM runs, as another program would; ends
// with PROGRAM's status, or 250 when FILE or PROGRAM cannot be had.
#include <windows.h>

#include "tests/windows/child_process.h"

namespace {

DWORD sharingNamed(const wchar_t* letters) {
  DWORD share = 0;
  for (const wchar_t* c = letters; *c; ++c) {
    if (*c == L'r') share |= FILE_SHARE_READ;
    if (*c == L'w') share |= FILE_SHARE_WRITE;
    if (*c == L'd') share |= FILE_SHARE_DELETE;
  }
  return share;
}

constexpr int kCannot = 250;

}  // namespace

int main() {
  using test_helpers::argument;
  if (!argument(3)) return kCannot;
  HANDLE held = CreateFileW(argument(1), GENERIC_READ | GENERIC_WRITE, sharingNamed(argument(2)), nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  PROCESS_INFORMATION child;
  if (held == INVALID_HANDLE_VALUE || !test_helpers::startChild(3, child)) return kCannot;
  DWORD status = test_helpers::waitForChild(child);
  CloseHandle(held);
  return static_cast<int>(status);
}
