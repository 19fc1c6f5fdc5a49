// The POSIX entry point of both programs, above the core: NAMEFIT_PROTECTED_MODE
// picks the profile. It also knows what each way the run can end means, for
// the line on standard error.
#include <errno.h>
#include <string.h>

#include "converter/command_line.h"
#include "converter/run_sequence.h"
#include "platform/posix/posix.h"
#include "platform/posix/reasons.h"
#include "platform/posix/terminal.h"
#include "platform/profile.h"
#include "textio/bounded_text.h"
#include "textio/exit_status.h"
#include "textio/line_file.h"
#include "textio/run.h"

namespace {

using platform::posix::Failure;
using textio::TextView;

void tell(TextView name, const char* reason) { platform::posix::tellOnStandardError(name.bytes, name.length, reason); }

void tell(const Failure& failure, const char* reason) {
  if (!failure.name) {
    tell(textio::text("standard output"), reason);
    return;
  }
  tell(TextView{failure.name, static_cast<uint32_t>(strlen(reinterpret_cast<const char*>(failure.name)))}, reason);
}

// The run stops at the first name it cannot open. A name the platform was
// never given is an empty one (it names no file) or one too long to use whole.
void tellRefusedOpen() {
  const Failure& refused = platform::posix::lastRefusedOpen();
  if (refused.error != 0) {
    tell(refused, strerror(refused.error));
    return;
  }
  const converter::RunNames& names = converter::runNames;
  const TextView inOrder[] = {names.descriptionFileName, names.controlInputName, names.controlOutputName};
  for (TextView name : inOrder) {
    if (name.length == 0) return tell(textio::text(""), strerror(ENOENT));
    if (name.length > textio::kNameCapacity) return tell(name, strerror(ENAMETOOLONG));
  }
}

// One line on standard error for a run that failed, in the form Linux tools
// use: "namefit: CONFS.LST: Permission denied". The console's messages on
// standard output stay as they are.
void tellWhy(uint8_t status) {
  const converter::RunNames& names = converter::runNames;
  switch (status) {
    case textio::kExitSuccess:
    case textio::kExitInterrupted:
      return;
    case textio::kExitLowMemory:  // or the usage screen, which is no failure
      if (converter::argumentCount() > 0) tell(names.descriptionFileName, strerror(ENOMEM));
      return;
    case textio::kExitCannotOpen:
      return tellRefusedOpen();
    case textio::kErrorInputEndsEarly:
      return tell(names.controlInputName, "ends before the last conference its count announces");
    case textio::kErrorBadNumber:
      return tell(names.controlInputName, "a number line holds no signed 32-bit integer");
    case textio::kErrorOutOfMemory:
      return tell(TextView{nullptr, 0}, strerror(ENOMEM));
  }
  const Failure& failed = platform::posix::lastFailedTransfer();
  if (failed.error != 0) return tell(failed, strerror(failed.error));
  tell(TextView{nullptr, 0}, "run-time error");  // the text layer's own codes, which no run raises
}

}  // namespace

int main(int argc, char** argv) {
#ifdef NAMEFIT_PROTECTED_MODE
  platform::selectProfile(platform::kProtectedModeProfile);
#else
  platform::selectProfile(platform::kRealModeProfile);
#endif
  platform::posix::takeArguments(argc, argv);
  platform::posix::chooseScreen();
  platform::posix::tellAtEnd(tellWhy);
  textio::startRun();
  converter::runConverterWithOptions(textio::text("namefit " NAMEFIT_VERSION));
}
