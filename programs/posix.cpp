// The POSIX entry point of both programs, above the core: NAMEFIT_PROTECTED_MODE picks the profile.
#include <string.h>

#include "converter/command_line.h"
#include "converter/run_sequence.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal.h"
#include "platform/profile.h"
#include "textio/exit_status.h"
#include "textio/run.h"

namespace {

// What every tool here answers; only these spellings, only first. Anything
// else, "-h" included, stays a file name.
bool isOption(int argc, char** argv, const char* option) { return argc > 1 && strcmp(argv[1], option) == 0; }

}  // namespace

int main(int argc, char** argv) {
#ifdef NAMEFIT_PROTECTED_MODE
  platform::selectProfile(platform::kProtectedModeProfile);
#else
  platform::selectProfile(platform::kRealModeProfile);
#endif
  platform::posix::takeArguments(argc, argv);
  platform::posix::chooseScreen();
  textio::startRun();
  if (isOption(argc, argv, "--help")) converter::showUsage(textio::kExitSuccess);
  if (isOption(argc, argv, "--version")) converter::showVersion();
  converter::runConverter();
}
