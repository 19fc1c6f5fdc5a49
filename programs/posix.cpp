// The POSIX entry point of both programs, above the core: NAMEFIT_PROTECTED_MODE picks the profile.
#include "converter/command_line.h"
#include "converter/run_sequence.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal.h"
#include "platform/profile.h"
#include "textio/bounded_text.h"
#include "textio/run.h"

int main(int argc, char** argv) {
#ifdef NAMEFIT_PROTECTED_MODE
  platform::selectProfile(platform::kProtectedModeProfile);
#else
  platform::selectProfile(platform::kRealModeProfile);
#endif
  platform::posix::takeArguments(argc, argv);
  platform::posix::chooseScreen();
  textio::startRun();
  switch (converter::takeOptions()) {
    case converter::Request::help:
      converter::showHelp();
    case converter::Request::version:
      converter::showVersion(textio::text("namefit " NAMEFIT_VERSION));
    case converter::Request::convert:
      converter::runConverter();
  }
}
