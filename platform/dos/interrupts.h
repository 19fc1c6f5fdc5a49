// Ctrl-C (int 23h) and critical errors (int 24h): our handlers from start-up
// to the last step of the way out, and when a Ctrl-C takes the way out.
#pragma once

#include <cstdint>

namespace platform::dos {

/// Our int 23h and 24h handlers in place of the former ones; Ctrl-C still goes
/// to the former until armInterrupt.
void installHandlers();
void armInterrupt(void (*action)());
void ignoreInterrupt();
/// The former int 23h and 24h handlers back.
void restoreHandlers();

/// Ends a service: in the protected-mode profile a Ctrl-C noted meanwhile
/// takes the way out now.
void serviceDone();
/// A Ctrl-C for serviceDone to act on in either profile: a DPMI client must not
/// end inside a DOS call, and the service's steps are recorded only after it.
void noteInterrupt();

/// Called by the int 23h handler; returns when the run goes on for now.
extern "C" void namefitOnBreak();
/// Read by the int 23h handler: until the run is armed, Ctrl-C goes on to the
/// handler found at start-up.
extern "C" uint8_t namefitBreakArmed;
extern "C" uint32_t namefitFormerBreak;

}  // namespace platform::dos
