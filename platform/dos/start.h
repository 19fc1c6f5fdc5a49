// What start.S gives the C++ code: the program's segment and prefix, the
// terminate hook, the handlers DOS calls, the plain real-mode calls out.
#pragma once

#include <cstdint>

#include "platform/dos/machine.h"

extern "C" {

/// The .COM's one segment (CS = DS = SS at start), where code, data and stack lie.
extern uint16_t namefitCodeSegment;
/// The program segment prefix: offset 0 of that segment (placed by com.ld).
extern const uint8_t namefitProgramPrefix[256];
/// Protection was on at start: a virtual-8086 monitor runs DOS.
extern uint8_t namefitVirtual86;

/// The terminate address (PSP:0Ah) to our handler and back: from the hook on,
/// a termination DOS carries out itself gives back what we took.
void namefitHookTermination();
void namefitUnhookTermination();
/// The flat mode's own release at such a termination (an offset in our
/// segment, real mode, DS our segment), 0 for none. It may end the program
/// itself instead of returning.
extern uint16_t namefitModeTerminate;
/// The parent's terminate address, as PSP:0Ah held it before the hook.
extern uint32_t namefitFormerTerminate;

/// "Not enough memory to start" and its length: start-up's refusal of too
/// small a block, and a flat mode's of too little memory for its tables.
extern const char namefitMemoryMessage[];
extern const uint16_t namefitMemoryMessageBytes;

/// Real-mode handlers in our segment: int 23h (regains flat access, then
/// namefitOnBreak) and int 24h (notes the error, answers Fail).
void namefitBreakHandler();
void namefitCriticalHandler();

/// Plain real-mode calls with a frame of registers.
NAMEFIT_STACK_ARGUMENTS void namefitCallInterrupt21(platform::dos::RawRegisters* registers);
NAMEFIT_STACK_ARGUMENTS void namefitCallInterrupt2F(platform::dos::RawRegisters* registers);
NAMEFIT_STACK_ARGUMENTS void namefitCallInterrupt67(platform::dos::RawRegisters* registers);
/// A far call to namefitFarTarget (segment << 16 | offset).
NAMEFIT_STACK_ARGUMENTS void namefitCallFar(platform::dos::RawRegisters* registers);
extern uint32_t namefitFarTarget;

/// Defined by the C++ code, called from here: the entry once the processor
/// and the memory block are checked, and the int 23h handler's first step.
void namefitMain();
void namefitRegainFlatAccess();
}
