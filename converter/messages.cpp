// Messages that name a file.
#include "converter/messages.h"

#include "textio/console.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_file.h"
#include "textio/line_output.h"
#include "textio/run.h"

namespace converter {

using namespace textio;

void writeAboutFile(TextView before, TextView name, TextView after) {
  writeText(Console, before);
  writeText(Console, firstBytes(name, kNameCapacity));
  writeText(Console, after);
}

void announceLoading(TextView name) {
  writeAboutFile(text(" \xFE Loading "), name, text(" ..."));
  endLine(Console);
  IoCheck();
}

void stopCannotOpen(TextView message, TextView name) {
  writeAboutFile(message, name);
  endLine(Console);
  IoCheck();
  stopRun(kExitCannotOpen);
}

}  // namespace converter
