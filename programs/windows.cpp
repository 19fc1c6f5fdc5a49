// The Windows entry point of both programs, above the core: NAMEFIT_PROTECTED_MODE picks the profile.
#include <windows.h>

#include "converter/command_line.h"
#include "converter/run_sequence.h"
#include "platform/profile.h"
#include "platform/windows/win32.h"
#include "textio/exit_status.h"
#include "textio/run.h"

namespace {

// What every tool here answers; only these spellings, only first. Anything
// else, "-h" and "/?" included, stays a file name.
bool isOption(const char* option) {
  textio::TextView first = converter::argumentText(1);
  uint32_t length = 0;
  while (option[length]) ++length;
  if (first.length != length) return false;
  for (uint32_t i = 0; i < length; ++i)
    if (first.bytes[i] != static_cast<uint8_t>(option[i])) return false;
  return true;
}

}  // namespace

int main() {
#ifdef NAMEFIT_PROTECTED_MODE
  platform::selectProfile(platform::kProtectedModeProfile);
#else
  platform::selectProfile(platform::kRealModeProfile);
#endif
  platform::windows::takeCommandLine(GetCommandLineW());
  platform::windows::chooseConsole();
  textio::startRun();
  if (isOption("--help")) converter::showUsage(textio::kExitSuccess);
  if (isOption("--version")) converter::showVersion();
  converter::runConverter();
}
