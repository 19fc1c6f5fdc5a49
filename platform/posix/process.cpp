// POSIX process services: the command line, the signals and the end.
//
// Ctrl-C is SIGINT. Inside one of the platform's system calls, real mode takes
// the way out at once from the handler; protected mode jumps back to the end of
// the call (a waiting call would have returned EINTR: there is no SA_RESTART)
// and takes it there. Between calls it is only noted and taken at the next one.
// Every other signal that would end the process is taken the same way, at
// once inside a call: it removes the temporary files, empties the console and
// ends the process by that same signal. A fault (SIGSEGV and the like) ends it
// at once, wherever it comes, touching nothing but the temporary files.
// During a console write every signal waits for the write's bytes to be out.
// That wait, and the console's emptying after it, are bounded: a reader that
// does not read (a pipe, a stopped terminal) gets half a second from the
// first signal, then every write still waiting gives up, what it held is
// dropped, and the run ends as it would have: by the signal, or 255.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/reasons.h"
#include "platform/posix/terminal.h"
#include "platform/profile.h"

namespace platform {
namespace {

// The arguments as the core sees them, over argv's own bytes. The program
// reads three names after at most one option, and ignores the rest: a fixed
// block keeps the first kArgumentsKept, so that taking them needs no memory a
// limit could refuse.
constexpr uint32_t kArgumentsKept = 16;
RawText arguments[kArgumentsKept];
uint32_t argumentCount = 0;

struct InterruptState {
  void (*action)();                ///< the way out, or nullptr before it is armed and once it runs
  void (*emptyConsole)();          ///< writes what the console holds, before another signal ends the process
  volatile sig_atomic_t committed; ///< the outcome is settled: Ctrl-C changes nothing any more
  volatile sig_atomic_t held;      ///< inside a step that must finish: signals wait for its end
  bool consoleCannotStall;         ///< standard output is a regular file: no write to it waits for a reader
  volatile sig_atomic_t bounded;   ///< the console's time after the first signal is counting
  struct sigaction alarmBefore;    ///< SIGALRM's handling before the count took it over
};
InterruptState interrupt = {};

// After the first signal: half a second for the console, then a tick every
// 50 ms, so that a write that began just as the time ran out gives up too.
constexpr suseconds_t kConsoleGrace = 500000;
constexpr suseconds_t kTick = 50000;

// Their default ends the process. SIGINT has its own handler; SIGPIPE and
// SIGXFSZ are ignored, so a closed pipe or a file-size limit is a failed write.
const int kEndingSignals[] = {SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                              SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
                              SIGSTKFLT,
#endif
#ifdef SIGPWR
                              SIGPWR,
#endif
};
// A fault means the program itself went wrong: nothing of it is trusted.
const int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

void onEndingSignal(int signal);

// The timer's SIGALRM ends the console's time (its si_code is SI_KERNEL);
// one sent by anyone else is what it was before.
void onTimeUp(int signal, siginfo_t* info, void*) {
  if (info->si_code == SI_KERNEL) {
    posix::callState.overdue = 1;  // a write it cut short returns EINTR, and gives up
    return;
  }
  if (interrupt.alarmBefore.sa_handler == onEndingSignal) onEndingSignal(signal);
}

// Async-signal-safe: sigaction, setitimer.
void boundTheConsole() {
  if (interrupt.bounded) return;
  interrupt.bounded = 1;
  struct sigaction timeUp = {};
  timeUp.sa_sigaction = onTimeUp;
  timeUp.sa_flags = SA_SIGINFO;  // no SA_RESTART: a waiting write returns
  sigemptyset(&timeUp.sa_mask);
  sigaction(SIGALRM, &timeUp, &interrupt.alarmBefore);
  struct itimerval time = {{0, kTick}, {0, kConsoleGrace}};
  setitimer(ITIMER_REAL, &time, nullptr);
}

void onInterrupt(int) {
  if (!interrupt.action || interrupt.committed) return;
  boundTheConsole();
  posix::callState.interrupted = 1;
  if (!posix::callState.inCall || posix::callState.inConsole) return;  // taken later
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

// The console's bytes come out before the process dies by the signal. The
// emptying may wait on a slow reader: a second signal then ends it at once,
// and the end of the console's time without one.
[[noreturn]] void endEmptyingConsole(int signal) {
  posix::callState.leaving = 1;
  posix::callState.ending = signal;
  interrupt.action = nullptr;  // Ctrl-C changes nothing now
  posix::callState.interrupted = 0;
  posix::callState.inCall = 0;
  abandonReplacements();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (interrupt.emptyConsole) interrupt.emptyConsole();
  posix::finishScreen();
  endBySignal(signal);
}

// One that comes while another waits or is being taken ends the process at
// once, since the console may wait on a reader that stalls (a pipe, a
// terminal). On a regular file nothing waits long: a repeat (`timeout`
// sends SIGTERM to the program and then to its group) lets the messages out.
void onEndingSignal(int signal) {
  posix::CallState& call = posix::callState;
  if (call.ending) {
    if (interrupt.consoleCannotStall) return;
    endBySignal(signal);
  }
  boundTheConsole();
  if (interrupt.held || !call.inCall || call.inConsole || call.leaving) {
    call.ending = signal;  // taken at the next call, when the step or the write is over, or at the end
    return;
  }
  endEmptyingConsole(signal);
}

void onFault(int signal) { endBySignal(signal); }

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
void takeOver(int signal, void (*handler)(int), bool blockOthers) {
  struct sigaction ours = handlerOf(handler, blockOthers);
  struct sigaction former;
  if (sigaction(signal, &ours, &former) != 0) return;
  if ((former.sa_flags & SA_SIGINFO) || former.sa_handler != SIG_DFL) sigaction(signal, &former, nullptr);
}

void takeOverEndingSignals() {
  for (int signal : kEndingSignals) takeOver(signal, onEndingSignal, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) takeOver(signal, onEndingSignal, true);
  for (int signal : kFaultSignals) takeOver(signal, onFault, true);
}

}  // namespace

namespace posix {

CallState callState = {};

void takeArguments(int argc, char** argv) {
  takeProgramName(argc > 0 ? argv[0] : nullptr);
  argumentCount = 0;
  for (int i = 1; i < argc && argumentCount < kArgumentsKept; ++i) {
    const char* argument = argv[i];
    uint32_t length = 0;
    while (argument[length]) ++length;
    arguments[argumentCount++] = {reinterpret_cast<const uint8_t*>(argument), length};
  }
}

void takeInterrupt() {
  callState.inCall = 0;
  callState.interrupted = 0;
  if (interrupt.action) interrupt.action();
  __builtin_trap();  // the way out never returns
}

void takeWaitingSignal() {
  if (int signal = callState.ending) endEmptyingConsole(signal);
  takeInterrupt();
}

void holdSignals() { interrupt.held = 1; }

void releaseSignals() {
  interrupt.held = 0;
  if (int signal = callState.ending) endEmptyingConsole(signal);
}

void commitOutcome() {
  interrupt.committed = 1;
  if (callState.interrupted) takeInterrupt();  // it came before this point
}

ErrorNumber writeConsole(const uint8_t* bytes, size_t count, bool whole, size_t& taken) {
  taken = 0;
  ErrorNumber error = 0;
  callState.inConsole = 1;
  while (taken < count) {
    if (callState.overdue) {
      error = EINTR;  // dropped: its reader did not take it in time
      break;
    }
    ssize_t put = systemCalls.write(kStandardOutput, bytes + taken, count - taken);
    int refused = errno;
    bool signalled = callState.interrupted || callState.ending;
    if (put > 0) taken += static_cast<size_t>(put);
    if (put < 0 && !(refused == EINTR && signalled)) {
      error = static_cast<ErrorNumber>(refused);
      break;
    }
    if (put == 0) {
      if (whole) error = EIO;
      break;
    }
    if (!whole && !signalled) break;
  }
  callState.inConsole = 0;
  if (signalWaits()) takeWaitingSignal();
  return error;
}

void endByWaitingSignal() {
  if (int signal = callState.ending) endBySignal(signal);
}

}  // namespace posix

// The shell has split the line and taken the quotes away already.
CommandLine commandLine() { return {true, {nullptr, 0}, arguments, argumentCount}; }

void armInterrupt(void (*action)(), void (*emptyConsole)()) {
  // A reader that goes away (EPIPE) and a file-size limit (EFBIG) are ordinary
  // write errors, not deaths.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  posix::callState.inCall = 0;
  posix::callState.inConsole = 0;
  posix::callState.interrupted = 0;
  posix::callState.ending = 0;
  posix::callState.leaving = 0;
  posix::callState.overdue = 0;
  interrupt.committed = 0;
  interrupt.held = 0;
  interrupt.bounded = 0;
  interrupt.emptyConsole = emptyConsole;
  interrupt.action = action;
  struct stat console;
  interrupt.consoleCannotStall = fstat(kStandardOutput, &console) == 0 && S_ISREG(console.st_mode);
  // `namefit ... &` in a script starts with SIGINT ignored: a Ctrl-C meant
  // for the foreground job is not ours.
  struct sigaction former;
  if (sigaction(SIGINT, nullptr, &former) != 0 || former.sa_handler != SIG_IGN) {
    struct sigaction handler = handlerOf(onInterrupt, false);
    sigaction(SIGINT, &handler, nullptr);
  }
  takeOverEndingSignals();
}

// The way out empties the console itself; an ending signal that comes
// meanwhile is taken once it is done (endProcess).
void ignoreInterrupt() {
  posix::callState.leaving = 1;
  interrupt.action = nullptr;
  posix::callState.interrupted = 0;
  signal(SIGINT, SIG_IGN);
}

// The dispositions end with the process: nothing to put back.
void restoreHandlers() {}

}  // namespace platform
