// The Windows entry point of both programs, above the core: NAMEFIT_PROTECTED_MODE picks the profile.
// The options are the Linux programs' (-h, --help, -V, --version, --), so that
// one command works on both; anything else, "/?" included, is a file name.
#include <windows.h>

#include "converter/run_sequence.h"
#include "platform/profile.h"
#include "platform/windows/win32.h"
#include "textio/bounded_text.h"
#include "textio/run.h"

int main() {
#ifdef NAMEFIT_PROTECTED_MODE
  platform::selectProfile(platform::kProtectedModeProfile);
#else
  platform::selectProfile(platform::kRealModeProfile);
#endif
  platform::windows::takeCommandLine(GetCommandLineW());
  platform::windows::chooseConsole();
  textio::startRun();
  converter::runConverterWithOptions(textio::text("namefit " NAMEFIT_VERSION));
}
