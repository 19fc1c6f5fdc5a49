// The DOS entry point of both programs, called by start.S once the processor
// is checked and flat access is set up; NAMEFIT_PROTECTED_MODE picks the profile.
#include "converter/run_sequence.h"
#include "platform/dos/heap.h"
#include "platform/dos/machine.h"
#include "platform/dos/start.h"
#include "platform/profile.h"
#include "textio/run.h"

extern "C" void namefitMain() {
  platform::dos::setUpMachine();
#ifdef NAMEFIT_PROTECTED_MODE
  static constexpr char kNoXmsMessage[] = "XMS driver (HIMEM.SYS or the like) required\r\n";
  platform::selectProfile(platform::kProtectedModeProfile);
  if (!platform::dos::reserveExtendedMemory()) platform::dos::refuseToRun(kNoXmsMessage, sizeof kNoXmsMessage - 1);
#else
  platform::selectProfile(platform::kRealModeProfile);
  platform::dos::reserveConventionalMemory();
  platform::dos::reserveIndexMemory();
#endif
  textio::startRun();
  converter::runWithDosSwitch();
}
