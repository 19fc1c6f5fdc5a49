// The run sequence: one straight line, every failure ends the run where it happens.
#include "converter/run_sequence.h"

#include "converter/control_rewrite.h"
#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/list_check.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_file.h"
#include "textio/memory.h"
#include "textio/run.h"

namespace converter {

// The first buffer serves the description list and then the control input, so the list must be
// fully loaded before that input is opened. The output has its own buffer because both control
// files are open together during the rewriting.
void runConverter() {
  takeCommandLine();

  uint8_t* firstBuffer = textio::acquireMemory(kFileBufferSize);
  uint8_t* secondBuffer = textio::acquireMemory(kFileBufferSize);

  loadDescriptions(runNames.descriptionFileName, firstBuffer);
  openControlInput(runNames.controlInputName, firstBuffer);
  writeControlHeader(runNames.controlOutputName, secondBuffer);
  rewriteConferences();

  // The input is closed and checked first: if that fails, the run ends before closing the output
  // puts the new CONTROL.ALT in place.
  textio::closeFile(controlInput);
  textio::IoCheck();
  textio::closeFile(controlOutput);  // the rest of CONTROL.ALT, then it takes the former's place
  textio::IoCheck();
  textio::stopRun(textio::kExitSuccess);
}

void runWithOptions(const SystemFacts& system) {
  // Only convert leaves by a break; the other cases count on their calls not returning, or control
  // would run into the next case.
  switch (takeOptions()) {
    case Request::help:
      showHelp(system);
    case Request::version:
      showVersion(system.package);
    case Request::unknownOption:
      system.tellRefused(refusedOption());
      textio::stopRun(textio::kExitUsage);
    case Request::check:
      runCheck(system.lineEnd, system.checkOption);
    case Request::convert:
      break;
  }
  runConverter();
}

void runWithDosSwitch() {
  if (takeDosSwitch() == Request::check) runCheck(textio::text("\r\n"), textio::text("/C"));
  runConverter();
}

}  // namespace converter
