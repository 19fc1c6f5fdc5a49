// POSIX process services: the command line, the signals and the end.
//
// Ctrl-C is SIGINT. Inside one of the platform's system calls, real mode takes
// the way out at once from the handler; protected mode jumps back to the end of
// the call (a waiting call would have returned EINTR: there is no SA_RESTART)
// and takes it there. Between calls it is only noted and taken at the next one.
// Every other signal that would end the process removes the temporary files
// first and then ends it by that same signal.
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
  void (*action)();                ///< the way out, or nullptr before it is armed and once it runs
  volatile sig_atomic_t committed; ///< the outcome is settled: Ctrl-C changes nothing any more
  volatile sig_atomic_t held;      ///< inside a step that must finish: signals wait for its end
  volatile sig_atomic_t waiting;   ///< an ending signal that came while held, or 0
};
InterruptState interrupt = {};

// Their default ends the process. SIGINT has its own handler; SIGPIPE and
// SIGXFSZ are ignored, so a closed pipe or a file-size limit is a failed write.
const int kEndingSignals[] = {SIGHUP,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
                              SIGSTKFLT,
#endif
#ifdef SIGPWR
                              SIGPWR,
#endif
};

void onInterrupt(int) {
  if (!interrupt.action || interrupt.committed) return;
  posix::callState.interrupted = 1;
  if (!posix::callState.inCall) return;  // taken at the next call
  if (activeProfile().interruptAfterCall) siglongjmp(posix::callState.callReturn, 1);
  interrupt.action();  // async-signal-safe: it only writes, unlinks and _exits
}

// Async-signal-safe: unlink, sigaction, sigprocmask, raise.
[[noreturn]] void endBySignal(int signal) {
  abandonReplacements();
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  raise(signal);  // blocked in its own handler: it waits for the unblocking
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  _exit(128 + signal);  // not reached: the signal has ended the process
}

void onEndingSignal(int signal) {
  if (interrupt.held) {
    interrupt.waiting = signal;
    return;
  }
  endBySignal(signal);
}

struct sigaction handlerOf(void (*handler)(int), bool blockOthers) {
  struct sigaction action = {};
  action.sa_handler = handler;
  if (blockOthers) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = 0;  // no SA_RESTART: a waiting call returns EINTR
  return action;
}

// A signal the caller ignores stays ignored, and one another part of the
// process already handles (a sanitizer's) stays with it.
void takeOver(int signal) {
  struct sigaction ours = handlerOf(onEndingSignal, true);
  struct sigaction former;
  if (sigaction(signal, &ours, &former) != 0) return;
  if ((former.sa_flags & SA_SIGINFO) || former.sa_handler != SIG_DFL) sigaction(signal, &former, nullptr);
}

void takeOverEndingSignals() {
  for (int signal : kEndingSignals) takeOver(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) takeOver(signal);
}

}  // namespace

namespace posix {

CallState callState = {};

void takeArguments(int argc, char** argv) {
  arguments.clear();
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    uint32_t length = 0;
    while (argument[length]) ++length;
    arguments.push_back({reinterpret_cast<const uint8_t*>(argument), length});
  }
}

void takeInterrupt() {
  callState.inCall = 0;
  callState.interrupted = 0;
  if (interrupt.action) interrupt.action();
  __builtin_trap();  // the way out never returns
}

void holdSignals() { interrupt.held = 1; }

void releaseSignals() {
  interrupt.held = 0;
  if (int signal = interrupt.waiting) endBySignal(signal);
}

void commitOutcome() {
  interrupt.committed = 1;
  if (callState.interrupted) takeInterrupt();  // it came before this point
}

}  // namespace posix

// The shell has split the line and taken the quotes away already.
CommandLine commandLine() { return {true, {nullptr, 0}, arguments.data(), static_cast<uint32_t>(arguments.size())}; }

void armInterrupt(void (*action)()) {
  // A reader that goes away (EPIPE) and a file-size limit (EFBIG) are ordinary
  // write errors, not deaths.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  posix::callState.inCall = 0;
  posix::callState.interrupted = 0;
  interrupt.committed = 0;
  interrupt.held = 0;
  interrupt.waiting = 0;
  interrupt.action = action;
  struct sigaction handler = handlerOf(onInterrupt, false);
  sigaction(SIGINT, &handler, nullptr);
  takeOverEndingSignals();
}

void ignoreInterrupt() {
  interrupt.action = nullptr;
  posix::callState.interrupted = 0;
  signal(SIGINT, SIG_IGN);
}

// The dispositions end with the process: nothing to put back.
void restoreHandlers() {}

}  // namespace platform
