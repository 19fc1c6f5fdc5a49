// Each argument goes to the child quoted so that CommandLineToArgvW gives it
// back whole: backslashes double before a quote, and quotes are escaped.
#include "tests/windows/child_process.h"

#include <shellapi.h>

namespace test_helpers {
namespace {

// Passes the tail of this process's own command line on to a child. startChild takes the arguments
// one by one from argument(), quotes them into the shared childLine and starts the process, whose
// exit status waitForChild then fetches.
constexpr size_t kLineUnits = 32768;
// CreateProcessW may write into the command line it is given, so this cannot be a constant.
wchar_t childLine[kLineUnits];

struct Arguments {
  wchar_t** values;
  int count;
};

Arguments ownArguments() {
  static Arguments arguments = {nullptr, 0};
  // Parsed once and kept, so the pointers argument() hands out stay valid.
  if (!arguments.values) arguments.values = CommandLineToArgvW(GetCommandLineW(), &arguments.count);
  return arguments;
}

bool put(size_t& at, wchar_t unit) {
  // Keeps one unit free for the terminating zero that startChild adds.
  if (at + 1 >= kLineUnits) return false;
  childLine[at++] = unit;
  return true;
}

bool putQuoted(size_t& at, const wchar_t* text) {
  bool ok = put(at, L'"');
  for (const wchar_t* c = text;; ++c) {
    size_t backslashes = 0;
    while (*c == L'\\') ++c, ++backslashes;
    size_t doubled = *c == 0 || *c == L'"' ? backslashes * 2 : backslashes;  // before our closing quote or a quote
    for (size_t i = 0; i < doubled; ++i) ok = ok && put(at, L'\\');
    if (*c == 0) break;
    if (*c == L'"') ok = ok && put(at, L'\\');
    ok = ok && put(at, *c);
  }
  return ok && put(at, L'"');
}

}  // namespace

const wchar_t* argument(int index) {
  Arguments arguments = ownArguments();
  return index >= 0 && index < arguments.count ? arguments.values[index] : nullptr;
}

bool startChild(int first, PROCESS_INFORMATION& child) {
  size_t at = 0;
  for (int i = first; argument(i); ++i)
    if ((i > first && !put(at, L' ')) || !putQuoted(at, argument(i))) return false;
  childLine[at] = 0;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // `at` is still 0 when there is no argument `first`, and then nothing is started.
  return at > 0 && CreateProcessW(nullptr, childLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
}

DWORD waitForChild(const PROCESS_INFORMATION& child) {
  WaitForSingleObject(child.hProcess, INFINITE);
  // Stays 1 if the status cannot be read, so that this does not pass for success.
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  return status;
}

}  // namespace test_helpers
