// platform::endProcess for the fuzzing build.
#include "fuzz/jump_end.h"

#include <setjmp.h>

#include "platform/platform.h"

namespace fuzzing {
namespace {
sigjmp_buf endOfRun;
bool running = false;
}  // namespace

int runToEnd(void (*body)()) {
  int ended = sigsetjmp(endOfRun, 1);  // a way out taken in a handler leaves its signal blocked
  if (ended != 0) {
    running = false;
    return ended - 1;
  }
  running = true;
  body();
  running = false;
  return -1;
}

}  // namespace fuzzing

namespace platform {

void endProcess(uint8_t status) {
  if (!fuzzing::running) __builtin_trap();  // a way out outside a run
  siglongjmp(fuzzing::endOfRun, status + 1);
}

}  // namespace platform
