// The POSIX entry point of both builds; NAMEFIT_PROTECTED_MODE picks the profile.
#include "converter/run_sequence.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "textio/run.h"

int main(int argc, char** argv) {
#ifdef NAMEFIT_PROTECTED_MODE
  platform::selectProfile(platform::kProtectedModeProfile);
#else
  platform::selectProfile(platform::kRealModeProfile);
#endif
  platform::posix::takeArguments(argc, argv);
  textio::startRun();
  converter::runConverter();
}
