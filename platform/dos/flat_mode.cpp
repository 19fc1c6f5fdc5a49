// The chooser: the ways into flat memory in the order they are tried. The first
// one present here is entered; without one the program refuses to run.
#include "platform/dos/flat_mode.h"

#include "platform/dos/dpmi.h"
#include "platform/dos/start.h"
#include "platform/dos/unreal.h"
#include "platform/dos/vcpi.h"

namespace platform::dos {

const FlatMode* flatMode = nullptr;

namespace {

const FlatMode* const kModes[] = {
    &kDpmiMode,    // a DPMI host: under a virtual-8086 monitor too, and before unreal mode
    &kVcpiMode,    // a virtual-8086 monitor with VCPI: protected mode of our own
    &kUnrealMode,  // no virtual-8086 monitor: the processor's own real mode
};

// Only a virtual-8086 monitor leaves no way in: one without VCPI and no DPMI
// host. No DPMI host of one's own can load there either (HDPMI itself needs
// VCPI): what helps is a manager with VCPI, or none.
constexpr char kMonitorMessage[] =
    "Cannot run under a virtual-8086 memory manager without VCPI (or with NOVCPI): use one with VCPI, or none\r\n";

}  // namespace

const FlatMode& chooseFlatMode() {
  for (const FlatMode* mode : kModes)
    if (mode->present()) return *mode;
  refuseToRun(kMonitorMessage, sizeof kMonitorMessage - 1);
}

void enterFlatMode(const FlatMode& mode) {
  flatMode = &mode;
  mode.enter();
}

void callRealModeInterrupt(uint8_t number, RawRegisters& registers) {
  switch (number) {
    case 0x21: return namefitCallInterrupt21(&registers);
    case 0x2F: return namefitCallInterrupt2F(&registers);
    case 0x67: return namefitCallInterrupt67(&registers);
    default: return;
  }
}

void callRealModeFar(uint32_t entry, RawRegisters& registers) {
  namefitFarTarget = entry;
  namefitCallFar(&registers);
}

void callInterrupt(uint8_t number, RawRegisters& registers) {
  if (flatMode) return flatMode->callInterrupt(number, registers);
  callRealModeInterrupt(number, registers);
}

// The int 23h handler's first step: DOS calls it from inside a DOS call, after
// whatever a driver did there.
extern "C" void namefitRegainFlatAccess() {
  if (flatMode && flatMode->regain) flatMode->regain();
}

}  // namespace platform::dos
