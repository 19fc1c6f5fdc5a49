// Unreal ("flat real") mode: the program runs in the processor's real mode, as
// DOS does, with data segment limits of 4 GiB instead of 64 KiB.
//
//   states: real mode all along; unreal.S's enterUnreal spends a moment in
//           protected mode to load DS, ES, FS, GS and SS with a 4 GiB limit,
//           and back in real mode their bases are set as usual, the limit stays;
//   stack:  the .COM's own, in its segment, in every call out;
//   calls:  int 21h, 2Fh, 67h and the XMS entry are called directly; a driver
//           may reload 64 KiB limits meanwhile, so each call is followed by
//           enterUnreal, and so is every call back from DOS (int 23h);
//   faults: a driver may reload them at interrupt time too: the next access
//           above 64 KiB faults (#GP, #SS: vectors 0Dh, 0Ch, shared with IRQ 5
//           and 4), and our handlers there set up flat access again;
//   memory: a pointer is `linear address - (CS << 4)`, the .COM's segment;
//           extended memory comes from the XMS driver, reached the same way.
// Impossible under a virtual-8086 monitor (EMM386 and the like).
#include "platform/dos/unreal.h"

#include "platform/dos/start.h"
#include "platform/dos/xms.h"

extern "C" {
void namefitEnterUnreal();
void namefitHookFaults();
void namefitUnhookFaults();
}

namespace platform::dos {
namespace unreal {
namespace {

bool present() { return !namefitVirtual86; }

void enter() {
  namefitEnterUnreal();
  namefitHookFaults();
  namefitModeTerminate = static_cast<uint16_t>(reinterpret_cast<uint32_t>(namefitUnhookFaults));
}

void leave() { namefitUnhookFaults(); }

void callInterrupt(uint8_t number, RawRegisters& registers) {
  callRealModeInterrupt(number, registers);
  namefitEnterUnreal();
}

void callFar(uint32_t entry, RawRegisters& registers) {
  callRealModeFar(entry, registers);
  namefitEnterUnreal();
}

}  // namespace
}  // namespace unreal

using namespace unreal;

const FlatMode kUnrealMode = {
    .present = present,
    .enter = enter,
    .leave = leave,
    .regain = namefitEnterUnreal,
    .callInterrupt = unreal::callInterrupt,
    .callFar = unreal::callFar,
    .reserveExtended = xms::reserve,
    .releaseExtended = xms::release,
    .breakHandler = nullptr,
};

}  // namespace platform::dos
