// The run sequence.
#include "converter/run_sequence.h"

#include "converter/command_line.h"
#include "textio/exit_status.h"
#include "textio/run.h"

namespace converter {

void runConverter() {
  takeCommandLine();
  textio::stopRun(textio::kExitSuccess);
}

}  // namespace converter
