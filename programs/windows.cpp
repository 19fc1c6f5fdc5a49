// The Windows entry point of both programs, above the core: NAMEFIT_PROTECTED_MODE picks the profile.
// The options are the Linux programs' (-c, --check, -h, --help, -V, --version,
// --), so that one command works on both; "/?" is a file name. The help and
// the check's report end their lines in CR LF, as Windows' own tools do.
#include <windows.h>

#include "converter/run_sequence.h"
#include "platform/profile.h"
#include "platform/windows/win32.h"
#include "textio/bounded_text.h"
#include "textio/run.h"

namespace {

#ifdef NAMEFIT_PROTECTED_MODE
#define NAMEFIT_PROGRAM "namefit"
#else
#define NAMEFIT_PROGRAM "namefit-real"
#endif

void append(char* line, DWORD& length, const char* text) {
  while (*text) line[length++] = *text++;
}

// One line on standard error, as the Linux programs write it: the option's
// printable ASCII as it is, any other byte as "?", so that nothing it holds
// can act on the console.
void tellRefusedOption(textio::TextView option) {
  constexpr uint32_t kShown = 64;
  char line[128];
  DWORD length = 0;
  append(line, length, NAMEFIT_PROGRAM ": ");
  for (uint32_t i = 0; i < option.length && i < kShown; ++i)
    line[length++] = option.bytes[i] > ' ' && option.bytes[i] < 0x7F ? static_cast<char>(option.bytes[i]) : '?';
  append(line, length, ": unknown option (try '" NAMEFIT_PROGRAM " --help')\r\n");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, length, &written, nullptr);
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
  converter::runWithOptions({
      .lineEnd = textio::text("\r\n"),
      .checkOption = textio::text("--check"),
      .program = textio::text(NAMEFIT_PROGRAM),
      .package = textio::text("namefit " NAMEFIT_VERSION),
      .manual = textio::text("README.TXT, beside the program"),
      .tellRefused = tellRefusedOption,
  });
}
