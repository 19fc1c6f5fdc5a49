// The seam of dos.h: the machine in use, and a call's error from its carry
// or from the critical error noted meanwhile.
#include "platform/dos/dos.h"

namespace platform::dos {

Machine machine = {};
extern "C" {
volatile uint16_t namefitCriticalError = 0;
}

ErrorNumber call(Registers& registers) {
  namefitCriticalError = 0;
  machine.callDos(registers);
  uint16_t critical = namefitCriticalError;
  namefitCriticalError = 0;
  // The handler's note decides, not the carry: FreeDOS fails a read through
  // int 24h with carry clear and 0 bytes, which would look like the file's end.
  if (critical) return static_cast<ErrorNumber>(kCriticalErrorBase + (critical & 0x1F));
  return registers.carry ? registers.ax : 0;
}

// Field by field: a whole-record clear would be a call of memset.
Registers withFunction(uint8_t function, uint8_t subfunction) {
  Registers r;
  r.ax = static_cast<uint16_t>(function << 8 | subfunction);
  r.bx = r.cx = r.dx = r.si = r.di = r.ds = r.es = 0;
  r.address = r.secondAddress = nullptr;
  r.carry = false;
  return r;
}

}  // namespace platform::dos
