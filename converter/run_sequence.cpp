// The run sequence: one straight line, every failure ends the run where it happens.
#include "converter/run_sequence.h"

#include "converter/command_line.h"
#include "converter/control_rewrite.h"
#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_file.h"
#include "textio/memory.h"
#include "textio/run.h"

namespace converter {

void runConverter() {
  takeCommandLine();

  uint8_t* firstBuffer = textio::acquireMemory(kFileBufferSize);
  uint8_t* secondBuffer = textio::acquireMemory(kFileBufferSize);

  loadDescriptions(runNames.descriptionFileName, firstBuffer);
  openControlInput(runNames.controlInputName, firstBuffer);
  writeControlHeader(runNames.controlOutputName, secondBuffer);
  rewriteConferences();

  textio::closeFile(controlInput);
  textio::IoCheck();
  textio::closeFile(controlOutput);  // the rest of CONTROL.ALT, then it takes the former's place
  textio::IoCheck();
  textio::stopRun(textio::kExitSuccess);
}

void runConverterWithOptions(textio::TextView package) {
  Request request = takeOptions();
  if (request == Request::help) showHelp();
  if (request == Request::version) showVersion(package);
  runConverter();
}

}  // namespace converter
