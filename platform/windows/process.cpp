// Windows process services: the command line, Ctrl-C and its kin, the end.
//
// The console runs the control handler on a thread of its own, at any moment
// of the main thread's run. The handler never touches a file or the screen: it
// notes the interrupt in one word, changed only by compare-and-swap, and breaks
// off a call of the main thread that waits (CancelSynchronousIo) until the main
// thread has begun the way out. The main thread looks at the word around each
// Win32 call and takes the way out itself, so everything the way out does is
// done by the thread that owns the records, and after ExitProcess nothing runs.
#include <windows.h>

#include "platform/characters.h"
#include "platform/platform.h"
#include "platform/windows/arguments.h"
#include "platform/windows/win32.h"

namespace platform {
namespace {

// The longest command line Windows passes is 32767 units, each at most 3 bytes of UTF-8.
constexpr uint32_t kLongestLine = 32767;
uint8_t lineBytes[kLongestLine * 3];
RawText arguments[kLongestLine / 2 + 1];
uint32_t argumentTotal = 0;

enum Stage : LONG {
  kUnarmed = 0,  ///< no way out yet (or put back): the system's own handling
  kRunning,      ///< a Ctrl-C ends the run with 255
  kInterrupted,  ///< noted: the main thread takes the way out at its next call
  kCommitted,    ///< the outcome is settled: a Ctrl-C changes nothing
  kLeaving,      ///< the way out is under way
};

struct InterruptState {
  void (*action)();         ///< the way out
  volatile LONG stage;      ///< one of Stage
  volatile LONG breaking;   ///< the handler may be breaking off the main thread's calls
  HANDLE mainThread;        ///< for breaking off a call that waits
};
InterruptState interrupt = {};

bool moveStage(LONG from, LONG to) { return InterlockedCompareExchange(&interrupt.stage, to, from) == from; }

// Until the main thread has begun the way out, a waiting call of its own is
// broken off again and again: a call it enters just after one attempt meets
// the next. `breaking` is raised first and the stage read after it, so the way
// out, which moves the stage and then waits for `breaking` to fall, never has
// a call of its own broken off.
void bringMainThreadOut() {
  while (InterlockedCompareExchange(&interrupt.stage, kInterrupted, kInterrupted) == kInterrupted) {
    CancelSynchronousIo(interrupt.mainThread);
    Sleep(10);
  }
}

// A closed window, a log-off or a shutdown ends the process once the handler
// returns: it waits for the way out, which ends the process first (the system
// allows some seconds). From the commit on the run is let finish the same way.
// A Ctrl-C's handler returns only while the run goes on (from the commit on):
// once the way out is coming it waits for it too, since under wine a thread
// that ends while the process ends can have the process killed (status 137).
BOOL WINAPI onControl(DWORD event) {
  LONG stage = interrupt.stage;
  if (stage == kUnarmed) return FALSE;
  InterlockedIncrement(&interrupt.breaking);
  if (moveStage(kRunning, kInterrupted)) bringMainThreadOut();
  InterlockedDecrement(&interrupt.breaking);
  bool runGoesOn = interrupt.stage == kCommitted;
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && runGoesOn) return TRUE;
  Sleep(INFINITE);  // ExitProcess on the main thread ends this thread
  return TRUE;
}

}  // namespace

namespace windows {

void takeCommandLine(const wchar_t* line) {
  uint32_t units = 0;
  while (line[units] && units < kLongestLine) ++units;
  uint32_t length = static_cast<uint32_t>(utf16ToUtf8(reinterpret_cast<const uint16_t*>(line), units, lineBytes));
  argumentTotal = splitCommandLine(lineBytes, length, arguments, sizeof arguments / sizeof arguments[0]);
}

bool interruptNoted() { return interrupt.stage == kInterrupted; }

void takeInterrupt() {
  if (interrupt.action) interrupt.action();
  __builtin_trap();  // the way out never returns
}

void commitOutcome() {
  if (!moveStage(kRunning, kCommitted) && interrupt.stage == kInterrupted) takeInterrupt();
}

}  // namespace windows

// Split here by the rule of CommandLineToArgvW: each element one name, whole.
CommandLine commandLine() { return {true, {nullptr, 0}, arguments, argumentTotal}; }

// A closed window counts as a Ctrl-C, and Windows sends no other signal:
// the console is emptied by the way out itself.
void armInterrupt(void (*action)(), void (*)()) {
  interrupt.action = action;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &interrupt.mainThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  interrupt.stage = kRunning;
  windows::systemCalls.setConsoleCtrlHandler(onControl, TRUE);
}

// Whatever came before, the way out is the way out: no Ctrl-C breaks into it,
// and no call of its own is broken off once the handler has seen the stage.
void ignoreInterrupt() {
  InterlockedExchange(&interrupt.stage, kLeaving);
  while (InterlockedCompareExchange(&interrupt.breaking, 0, 0) != 0) Sleep(1);
}

// The handler stays: it only waits, and the process ends on the main thread.
void restoreHandlers() {}

void endProcess(uint8_t status) {
  windows::finishConsole();
  ExitProcess(status);
}

}  // namespace platform
