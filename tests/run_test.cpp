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

// The whole screen is compared byte for byte: it opens with an empty line before the banner, which
// a normal run does not, and every line ends in CR LF. The --check case reuses it as a prefix, so
// a change here alters both expectations.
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

// Stands in for the process start inside a child: the program's name goes in front as argument 0,
// so an empty list still gives a count of 1. The arguments are handed over before startRun.
void startWith(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "namefit");
  platform::posix::takeArguments(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()));
  startRun();
}

TEST(WayOut, NoArgumentShowsTheUsageScreenWithStatus1) {
  // The comma operator runs its left side first, so the run is started before the converter reads
  // its arguments.
  auto result = runInChild([] { startWith({}), converter::runConverter(); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, kUsage);
}

struct OptionCase {
  std::vector<std::string> arguments;
  int status;
  std::string output;
};

// Unlike the usage screen, the help has no banner and its lines end in LF alone.
const std::string kHelp =
    "Usage: namefit [OPTION]... description_file [control_dat [control_alt]]\n"
    "Makes control_alt (CONTROL.ALT), the control file of a QWK packet as the\n"
    "Packview 2 reader wants it, from control_dat (CONTROL.DAT): each conference's\n"
    "name is replaced by the first line of description_file (CONFS.LST) that\n"
    "begins with it.\n"
    "\n"
    "  -c, --check    check description_file against control_dat and write no\n"
    "                 file: the lines to add for the conferences it lacks, the\n"
    "                 lines to move up, the lines this program does not load\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "  --             end the options: what follows are file names\n"
    "\n"
    "Exit status: 0 done, or the check found nothing to do; 1 no file name, an\n"
    "unknown option, or too little memory for the list; 99 a file could not be\n"
    "opened or created; 100 and 106 a damaged CONTROL.DAT; 101 the disk is full;\n"
    "203 out of memory; 250 the check found something to do; 255 Ctrl-C; any\n"
    "other, the system's error number.\n"
    "\n"
    "The manual: man namefit\n";

// The options anywhere before "--", which ends them; the first help, version
// or unknown option decides. An unknown one is refused as a usage error (its
// line on standard error: tests/reasons_test.cpp); "-" and all after "--" are names.
TEST(WayOut, HelpVersionAndUnknownOptions) {
  // The version output is the program's name and version, then the banner's first line only, cut
  // before its CR LF and ended with LF instead.
  const std::string kVersion = "namefit " NAMEFIT_VERSION "\n" + kBanner.substr(0, kBanner.find("\r\n")) + "\n";
  // After "--" the word --help is taken as control_dat. The description file loads first, so both
  // loading messages come out before the failed open gives 99.
  const std::string kLoadingOptions = kBanner + " \xFE Loading CONFS.LST ...\r\n \xFE Loading --help ...\r\n";
  const std::string kCheckUsage = kUsage +
                                  "  Check:   NAMEFIT --check description_file control_dat\r\n"
                                  "           lists what the description file lacks; writes no file\r\n\r\n";
  // Order matters in the rows with two options: "-V -h" shows the version and "-x -h" is refused,
  // since the first one decides. "-hV" is refused too: short options cannot be joined. In "-c --
  // -c" the first is the option and the second a file name, and a check prints no banner.
  const OptionCase cases[] = {
      {{"--help"}, 0, kHelp},
      {{"-h"}, 0, kHelp},
      {{"--help", "CONTROL.DAT"}, 0, kHelp},
      {{"CONFS.LST", "--help"}, 0, kHelp},
      {{"--version"}, 0, kVersion},
      {{"-V"}, 0, kVersion},
      {{"-V", "-h"}, 0, kVersion},
      {{"--", "-h"}, 99, kBanner + "Unable to open conference description file: -h\r\n"},
      {{"--", "--"}, 99, kBanner + "Unable to open conference description file: --\r\n"},
      {{"-"}, 99, kBanner + "Unable to open conference description file: -\r\n"},
      {{"--"}, 1, kUsage},
      {{"--check"}, 1, kCheckUsage},
      {{"-c", "--", "-c"}, 99, "Unable to open conference description file: -c\r\n"},
      {{"--HELP"}, 1, ""},
      {{"-v"}, 1, ""},
      {{"-hV"}, 1, ""},
      {{"--version=1"}, 1, ""},
      {{"-x", "-h"}, 1, ""},
      {{"CONFS.LST", "CONTROL.DAT", "-x"}, 1, ""},
      {{"--", "CONFS.LST", "--help"}, 99, kLoadingOptions + "! Unable to open --help\r\n"},
  };
  // Only CONFS.LST exists here, so names such as "-h", "-" and "--help" cannot be opened, which is
  // what shows that they were taken as file names.
  testing_support::TempDir dir;
  testing_support::writeFile(dir.path("CONFS.LST"), "MAIN  Main board\r\n");
  for (const OptionCase& c : cases) {
    std::string arguments;
    for (const std::string& argument : c.arguments) arguments += " " + argument;
    SCOPED_TRACE(arguments);
    // This starts the built program as a process of its own, where the other tests call into the
    // code from a child.
    auto result = testing_support::runProgram(NAMEFIT_PROTECTED_MODE_PROGRAM, c.arguments, dir.root);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(WayOut, ANormalRunBeginsWithTheBanner) {
  auto result = runInChild([] {
    // One name is enough to get past the usage screen. Stopping straight after the command line is
    // taken leaves the banner as the whole output.
    startWith({"CONFS.LST"});
    converter::takeCommandLine();
    stopRun(kExitSuccess);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kBanner);
}

struct ReportCase {
  const char* why;
  const platform::Profile* profile;
  std::string console;
  // The code serves twice: as three decimal digits in the report and as the exit status. The place
  // is printed as four hexadecimal digits after the segment.
  uint16_t code;
  uint16_t place;
  int status;
  std::string output;
};

// In the last row the console gets 302 bytes. Its buffer holds 128, so two full buffers (256
// bytes) go out during the write and 46 still wait when the error comes; they must precede the
// report.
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
// The lambda run in the child captures nothing, so the row reaches it through this pointer, which
// must be set before runInChild. It points into kReports, which outlives the loop.
const ReportCase* currentReport;

TEST(WayOut, RunTimeErrorReport) {
  for (const ReportCase& c : kReports) {
    SCOPED_TRACE(c.why);
    currentReport = &c;
    auto result = runInChild([] {
      // Chosen before startRun, so that start-up already runs under the row's profile.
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
    // These 20 bytes do not fill the buffer and no endWrite follows, so only stopRun can bring
    // them out.
    writeText(Console, textio::text("not yet a whole line"));
    stopRun(kExitCannotOpen);
  });
  EXPECT_EQ(result.status, 99);
  EXPECT_EQ(result.output, "not yet a whole line");
}

TEST(WayOut, MemoryThatCannotBeHadIsRunTimeError203AtItsPlace) {
  auto result = runInChild([] {
    startWith({"x"});
    // Together the two requests ask for 590,000 bytes; the run must end with error 203 before both
    // are granted.
    acquireMemory(589000);
    acquireMemory(1000);
  });
  EXPECT_EQ(result.status, 203);
  // The offset depends on where the failing call stands, so only the 26 characters before it are
  // compared. The length covers the rest: 26, four digits, a full stop and CR LF make 33.
  EXPECT_EQ(result.output.substr(0, 26), "Runtime error 203 at 0000:");
  EXPECT_EQ(result.output.size(), 33u);
}

// Ctrl-C while the program computes waits for its next system call; real mode
// leaves at once from inside it, protected mode when it has returned.
TEST(WayOut, InterruptEndsTheRunWith255AndNoReport) {
  for (const platform::Profile* profile : {&platform::kRealModeProfile, &platform::kProtectedModeProfile}) {
    // A static can be used in a lambda without a capture. It is assigned on its own line because
    // an initializer would run only in the first pass and keep real mode for both.
    static const platform::Profile* chosen;
    chosen = profile;
    auto result = runInChild([] {
      platform::selectProfile(*chosen);
      startWith({"x"});
      writeText(Console, textio::text("...."));
      endWrite(Console);
      raise(SIGINT);  // blocked: it waits
      // The 17 bytes written so far stay in the buffer, so this makes no system call that would
      // let the waiting signal in.
      writeText(Console, textio::text("still running"));
      platform::isCharacterDevice(1);  // a system call lets it in
      writeText(Console, textio::text(" and never here"));
      // Reached only if the interrupt was missed; the status would then be 0 instead of 255.
      stopRun(0);
    });
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, "....still running");
  }
}

}  // namespace
