// Messages that name a file, and the opening that stops with one.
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

namespace {

[[noreturn]] void stopCannotOpen(TextView message, TextView name) {
  writeAboutFile(message, name);
  endLine(Console);
  IoCheck();
  stopRun(kExitCannotOpen);
}

}  // namespace

// Inside the text layer the empty name is standard input or output; on the
// command line it names no file at all, so it is refused without an open.
void openOrStop(LineFile& file, void (*open)(LineFile&), TextView message, TextView name) {
  if (name.length > 0) {
    open(file);
    if (takeIoStatus() == 0) return;
  }
  stopCannotOpen(message, name);
}

}  // namespace converter
