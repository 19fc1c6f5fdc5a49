// The way out: exit statuses, the usage screen and banner, the run-time error
// report after everything on the console, and Ctrl-C in both profiles.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "converter/command_line.h"
#include "converter/run_sequence.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "tests/test_support.h"
#include "textio/console.h"
#include "textio/line_output.h"
#include "textio/memory.h"
#include "textio/run.h"

namespace {

using namespace textio;
using testing_support::runInChild;

using testing_support::kBanner;

// The usage screen begins with an empty line before the banner; a normal run starts with the
// banner itself.
const std::string kUsage =
    "\r\n" + kBanner +
    "This program will create CONTROL.ALT from CONTROL.DAT and a file containing\r\n"
    "conference descriptions.\r\n"
    "\r\n"
    "  Usage:   NAMEFIT description_file control_dat control_alt\r\n"
    "\r\n"
    "  Example: NAMEFIT CONFS.LST\r\n"
    "           NAMEFIT CONFS.LST CONTROL.DAT\r\n"
    "           NAMEFIT CONFS.LST CONTROL.DAT CONTROL.ALT\r\n"
    "\r\n";

// Builds the argument list as main would receive it, the program's name first and counted, and
// hands it over before startRun.
void startWith(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "namefit");
  platform::posix::takeArguments(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()));
  startRun();
}

// The same screen asked for with --help ends with status 0; here it stands for missing arguments
// and gives 1.
TEST(WayOut, NoArgumentShowsTheUsageScreenWithStatus1) {
  auto result = runInChild([] { startWith({}), converter::runConverter(); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, kUsage);
}

struct OptionCase {
  std::vector<std::string> arguments;
  int status;
  std::string output;
};

const std::string kOptions =
    "  Options: -h, --help      show this screen\r\n"
    "           -V, --version   show the version\r\n"
    "           --              end the options: what follows are file names\r\n"
    "\r\n";

// Only these spellings, and only as the first argument; "--" there ends the
// options. Anything else is a name.
TEST(WayOut, HelpAndVersionOptions) {
  // The version goes out with plain line feeds, unlike the console's CR LF, so the banner's first
  // line is cut before its line end and given a new one.
  const std::string kVersion = "namefit " NAMEFIT_VERSION "\n" + kBanner.substr(0, kBanner.find("\r\n")) + "\n";
  const std::string kLoadingOptions = kBanner + " \xFE Loading CONFS.LST ...\r\n \xFE Loading --help ...\r\n";
  // Status 99 together with the name in the message proves that the argument was taken as a file
  // name. "-hV" shows that short options are not joined, and "CONFS.LST --help" that an option
  // after a name is the second file.
  const OptionCase cases[] = {
      {{"--help"}, 0, kUsage + kOptions},
      {{"-h"}, 0, kUsage + kOptions},
      {{"--help", "CONTROL.DAT"}, 0, kUsage + kOptions},
      {{"--version"}, 0, kVersion},
      {{"-V"}, 0, kVersion},
      {{"-V", "-h"}, 0, kVersion},
      {{"--", "-h"}, 99, kBanner + "Unable to open conference description file: -h\r\n"},
      {{"--", "--"}, 99, kBanner + "Unable to open conference description file: --\r\n"},
      {{"--"}, 1, kUsage},
      {{"--HELP"}, 99, kBanner + "Unable to open conference description file: --HELP\r\n"},
      {{"-v"}, 99, kBanner + "Unable to open conference description file: -v\r\n"},
      {{"-hV"}, 99, kBanner + "Unable to open conference description file: -hV\r\n"},
      {{"--version=1"}, 99, kBanner + "Unable to open conference description file: --version=1\r\n"},
      {{"CONFS.LST", "--help"}, 99, kLoadingOptions + "! Unable to open --help\r\n"},
      {{"--", "CONFS.LST", "--help"}, 99, kLoadingOptions + "! Unable to open --help\r\n"},
  };
  testing_support::TempDir dir;
  // Must exist, or the cases with two names would stop at the description list and not reach the
  // second name.
  testing_support::writeFile(dir.path("CONFS.LST"), "MAIN  Main board\r\n");
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    auto result = testing_support::runProgram(NAMEFIT_PROTECTED_MODE_PROGRAM, c.arguments, dir.root);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(WayOut, ANormalRunBeginsWithTheBanner) {
  auto result = runInChild([] {
    startWith({"CONFS.LST"});
    converter::takeCommandLine();
    // Ends the run before any file is opened, so the banner is the whole output.
    stopRun(kExitSuccess);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kBanner);
}

// The code appears twice: in the report as at least three decimal digits and again as the exit
// status. The place is the offset, printed as four hexadecimal digits.
struct ReportCase {
  const char* why;
  const platform::Profile* profile;
  std::string console;
  uint16_t code;
  uint16_t place;
  int status;
  std::string output;
};

const ReportCase kReports[] = {
    {"a code below 100 has leading zeros", &platform::kRealModeProfile, "", 5, 0x1234, 5,
     "Runtime error 005 at 0000:1234.\r\n"},
    {"protected mode names segment 0001", &platform::kProtectedModeProfile, "", 106, 0x3ABC, 106,
     "Runtime error 106 at 0001:3ABC.\r\n"},
    {"the report continues a line the console left open", &platform::kRealModeProfile, " \xFE Creating X ...", 106,
     0x0009, 106, " \xFE Creating X ...Runtime error 106 at 0000:0009.\r\n"},
    {"everything buffered on the console comes first", &platform::kRealModeProfile, std::string(300, 'c') + "\r\n",
     101, 0xFFFF, 101, std::string(300, 'c') + "\r\nRuntime error 101 at 0000:FFFF.\r\n"},
};
// Carries the case into the child, whose function captures nothing.
const ReportCase* currentReport;

TEST(WayOut, RunTimeErrorReport) {
  for (const ReportCase& c : kReports) {
    SCOPED_TRACE(c.why);
    currentReport = &c;
    auto result = runInChild([] {
      // Chosen before startRun, so that the whole run, its start included, happens under the one
      // profile.
      platform::selectProfile(*currentReport->profile);
      startWith({"x"});
      writeText(Console, testing_support::viewOf(currentReport->console));
      endWrite(Console);
      reportRunTimeError(currentReport->code, currentReport->place);
    });
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(WayOut, StopRunEmptiesTheConsoleAndGivesItsStatus) {
  auto result = runInChild([] {
    startWith({"x"});
    // No endWrite follows, so only stopRun can bring this text out.
    writeText(Console, textio::text("not yet a whole line"));
    stopRun(kExitCannotOpen);
  });
  EXPECT_EQ(result.status, 99);
  EXPECT_EQ(result.output, "not yet a whole line");
}

TEST(WayOut, MemoryThatCannotBeHadIsRunTimeError203AtItsPlace) {
  auto result = runInChild([] {
    startWith({"x"});
    // The first request succeeds and uses up so much that 1000 bytes more cannot be had.
    acquireMemory(589000);
    acquireMemory(1000);
  });
  EXPECT_EQ(result.status, 203);
  EXPECT_EQ(result.output.substr(0, 26), "Runtime error 203 at 0000:");
  // The offset depends on where the failing request stands in the program, so only its width is
  // held: 26 characters, four digits, a full stop and CR LF make 33.
  EXPECT_EQ(result.output.size(), 33u);
}

// Ctrl-C while the program computes waits for its next system call; real mode
// leaves at once from inside it, protected mode when it has returned.
TEST(WayOut, InterruptEndsTheRunWith255AndNoReport) {
  for (const platform::Profile* profile : {&platform::kRealModeProfile, &platform::kProtectedModeProfile}) {
    // Static, so that the function can use it without a capture. It is assigned separately because
    // an initialiser would run only in the first round.
    static const platform::Profile* chosen;
    chosen = profile;
    auto result = runInChild([] {
      platform::selectProfile(*chosen);
      startWith({"x"});
      writeText(Console, textio::text("...."));
      endWrite(Console);
      raise(SIGINT);  // blocked: it waits
      // Shows that the signal is still pending, and that text waiting on the console at the
      // interrupt is not lost.
      writeText(Console, textio::text("still running"));
      // The result does not matter; the call is made only to reach the system.
      platform::isCharacterDevice(1);  // a system call lets it in
      writeText(Console, textio::text(" and never here"));
      // Would give status 0, so the 255 below can only come from the interrupt.
      stopRun(0);
    });
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, "....still running");
  }
}

}  // namespace
