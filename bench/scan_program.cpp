// namefit with the scan alone, for the benchmark's side-by-side table: the
// protected-mode profile, every name looked up from the list's first line.
#include "converter/name_matching.h"
#include "converter/run_sequence.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal.h"
#include "platform/profile.h"
#include "textio/run.h"

int main(int argc, char** argv) {
  platform::selectProfile(platform::kProtectedModeProfile);
  platform::posix::takeArguments(argc, argv);
  platform::posix::chooseScreen();
  textio::startRun();
  converter::chooseLookupPath(converter::LookupPath::scanOnly);
  converter::runConverter();
}
