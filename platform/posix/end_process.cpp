// The end of the process, alone in its file so that a fuzzing build can put a
// jump back into the fuzzer in its place.
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/reasons.h"
#include "platform/posix/terminal.h"

namespace platform {

void endProcess(uint8_t status) {
  posix::finishScreen();
  posix::tellWhy(status);
  posix::endByWaitingSignal();
  _exit(status);
}

}  // namespace platform
