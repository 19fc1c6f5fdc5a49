// POSIX process services: the command line, the user interrupt and the end.
//
// Ctrl-C is SIGINT. It stays blocked except inside the platform's own system
// calls. In real mode the handler takes the way out at once, from inside the
// call; in protected mode it only notes the interrupt, the call returns EINTR
// (no SA_RESTART), and the way out starts as soon as it has returned.
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal.h"
#include "platform/profile.h"

namespace platform {
namespace {

std::vector<RawText> arguments;

struct InterruptState {
  void (*action)();            ///< the way out, or nullptr before it is armed
  volatile sig_atomic_t noted; ///< protected mode: an interrupt waits for the call to return
  sigset_t justInterrupt;      ///< the signal set holding SIGINT alone
};
InterruptState interrupt = {};

void onInterrupt(int) {
  if (!interrupt.action) return;  // the way out is already under way
  if (activeProfile().interruptAfterCall) {
    interrupt.noted = 1;
    return;
  }
  interrupt.action();  // async-signal-safe: it only writes, unlinks and _exits
}

}  // namespace

namespace posix {

void takeArguments(int argc, char** argv) {
  arguments.clear();
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    uint32_t length = 0;
    while (argument[length]) ++length;
    arguments.push_back({reinterpret_cast<const uint8_t*>(argument), length});
  }
}

void openInterruptWindow() {
  if (interrupt.action) sigprocmask(SIG_UNBLOCK, &interrupt.justInterrupt, nullptr);
}

void closeInterruptWindow() {
  if (!interrupt.action) return;
  sigprocmask(SIG_BLOCK, &interrupt.justInterrupt, nullptr);
  if (interrupt.noted) interrupt.action();
}

}  // namespace posix

// The shell has split the line and taken the quotes away already.
CommandLine commandLine() { return {true, {nullptr, 0}, arguments.data(), static_cast<uint32_t>(arguments.size())}; }

void armInterrupt(void (*action)()) {
  // A reader that goes away is an ordinary write error (EPIPE), not a death.
  signal(SIGPIPE, SIG_IGN);

  sigemptyset(&interrupt.justInterrupt);
  sigaddset(&interrupt.justInterrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt.justInterrupt, nullptr);
  interrupt.noted = 0;
  interrupt.action = action;

  struct sigaction handler = {};
  handler.sa_handler = onInterrupt;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = 0;  // no SA_RESTART: a waiting call returns EINTR
  sigaction(SIGINT, &handler, nullptr);
}

void ignoreInterrupt() {
  signal(SIGINT, SIG_IGN);
  interrupt.action = nullptr;
  interrupt.noted = 0;
}

// The dispositions end with the process: nothing to put back.
void restoreHandlers() {}

void endProcess(uint8_t status) {
  posix::finishScreen();
  _exit(status);
}

}  // namespace platform
