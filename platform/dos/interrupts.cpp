// Ctrl-C (int 23h) and critical errors (int 24h): our handlers go in at start,
// before any memory is taken, and the former ones come back as the very last
// step of the way out. In real mode Ctrl-C takes the way out at once, from
// inside the DOS call it came in; in protected mode it is noted and taken when
// the service that made the call has returned.
#include "platform/dos/interrupts.h"

#include "platform/dos/dos.h"
#include "platform/profile.h"

namespace platform::dos {
namespace {

struct InterruptState {
  void (*action)();        ///< the way out, or nullptr when an interrupt is ignored
  volatile bool noted;     ///< protected mode: an interrupt waits for the service to end
  bool installed;          ///< our handlers are in place
  uint32_t formerCritical; ///< far address of the int 24h handler found at start
};
InterruptState interrupt = {};

uint32_t vectorOf(uint8_t number) {
  Registers r = withFunction(kGetVector, number);
  machine.callDos(r);
  return static_cast<uint32_t>(r.es) << 16 | r.bx;
}

void setVector(uint8_t number, uint32_t handler) {
  Registers r = withFunction(kSetVector, number);
  r.ds = static_cast<uint16_t>(handler >> 16);
  r.dx = static_cast<uint16_t>(handler);
  machine.callDos(r);
}

}  // namespace

extern "C" {
uint8_t namefitBreakArmed = 0;
uint32_t namefitFormerBreak = 0;
}

void installHandlers() {
  if (interrupt.installed) return;
  namefitFormerBreak = vectorOf(kBreakVector);
  interrupt.formerCritical = vectorOf(kCriticalVector);
  setVector(kCriticalVector, machine.criticalHandler);
  setVector(kBreakVector, machine.breakHandler);
  interrupt.installed = true;
}

void armInterrupt(void (*action)()) {
  installHandlers();
  interrupt.noted = false;
  interrupt.action = action;
  namefitBreakArmed = 1;
}

void ignoreInterrupt() {
  interrupt.action = nullptr;
  interrupt.noted = false;
}

void restoreHandlers() {
  if (!interrupt.installed) return;
  setVector(kBreakVector, namefitFormerBreak);
  setVector(kCriticalVector, interrupt.formerCritical);
  namefitBreakArmed = 0;
  interrupt.installed = false;
}

extern "C" void namefitOnBreak() {
  if (!interrupt.action) return;  // the way out is under way: DOS goes on with the call
  if (activeProfile().interruptAfterCall) {
    interrupt.noted = true;
    return;
  }
  interrupt.action();
}

void noteInterrupt() {
  if (interrupt.action) interrupt.noted = true;
}

void serviceDone() {
  if (interrupt.noted && interrupt.action) interrupt.action();
}

}  // namespace platform::dos
