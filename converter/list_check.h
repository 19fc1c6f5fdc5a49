// The check: the description list and CONTROL.DAT read as a run reads them,
// no file written, and a report of what the list lacks for the packet.
#pragma once

#include "textio/bounded_text.h"
#include "textio/exit_status.h"

namespace converter {

/// The check's status when its report names anything to do. None of a run's:
/// not 1, 99, 100 to 106, 150 to 181, 203, 254 or 255, no error number Linux
/// (1 to 133), DOS or a Windows file call gives (as its last eight bits), and
/// above the 128 + signal number that a shell shows for a killed process.
constexpr textio::ExitStatus kExitSomethingToDo = 250;

/// Checks the list (argument 1) against CONTROL.DAT (argument 2, or the
/// default) and ends with 0 or kExitSomethingToDo, or as a run would on a
/// file that cannot be opened or read. `lineEnd` ends the report's lines;
/// without a name the usage screen shows the check's form with `checkOption`.
[[noreturn]] void runCheck(textio::TextView lineEnd, textio::TextView checkOption);

}  // namespace converter
