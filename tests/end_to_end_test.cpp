// The built programs on small packets: standard output, exit status and
// CONTROL.ALT byte for byte, in both profiles.
#include <fcntl.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::listDirectory;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::kBanner;
using testing_support::kFormer;
using testing_support::kProtectedMode;
using testing_support::kRealMode;

// Ends the last line with CR LF too, so a final "" in the list stands for an empty last line and
// an empty list gives an empty string. Cases that need input without a final line end append it by
// hand.
std::string crlf(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

// What the console shows once both inputs are open: the banner, then a line for each of the two
// files under the name the run was given. The blank after \xFE also ends the hex escape, which
// would otherwise swallow a following hex digit.
std::string loading(const std::string& descriptions = "CONFS.LST", const std::string& control = "CONTROL.DAT") {
  return kBanner + " \xFE Loading " + descriptions + " ...\r\n \xFE Loading " + control + " ...\r\n";
}

// One dot is added for each entry converted, on top of the three fixed ones. There is no line end
// here: "done." or a runtime error report follows on the same line, and a failed create first has
// to end it.
std::string creating(int dots, const std::string& output = "CONTROL.ALT") {
  return " \xFE Creating " + output + " ..." + std::string(static_cast<size_t>(dots), '.');
}

std::string successfulConsole(int dots) { return loading() + creating(dots) + "done.\r\n"; }

// Input header lines 1 to 10 with the count as line 11, and what the output makes of them.
std::string header(const std::string& count, const std::string& line8 = "A8") {
  return crlf({"A1", "A2", "A3", "A4", "A5", "A6", "A7", line8, "A9", "A10", count});
}
std::string rewrittenHeader(const std::string& count, const std::string& line8 = "A8") {
  return crlf({"A1", "A2", "A3", "A4", "A5", "A6", "A7", line8 + "0", "0", "", count});
}

// The name "main" in an entry matches the start of this line although the case differs, and is
// then replaced by the whole line. Names such as "x" or "SYSOP" match nothing here and stay as
// they are.
const std::string kDescriptions = crlf({"Main board for everyone"});

// Each TEST_P below runs once per program, with GetParam() naming the one to run. GoogleTest
// builds a new fixture for every test, so the directory is fresh for each test, but cases looped
// over inside one test share it.
class Conversion : public ::testing::TestWithParam<std::string> {
 protected:
  // Runs the program in a directory holding CONFS.LST, CONTROL.DAT and a former CONTROL.ALT.
  testing_support::ChildResult convert(const std::string& control, const std::string& descriptions = kDescriptions,
                                       std::vector<std::string> arguments = {"CONFS.LST"}) {
    // The three files are written anew at every call, so a case in a loop does not see what the
    // case before it left in them. Other files in the directory stay.
    writeFile(dir.path("CONFS.LST"), descriptions);
    writeFile(dir.path("CONTROL.DAT"), control);
    writeFile(dir.path("CONTROL.ALT"), kFormer);
    return testing_support::runProgram(GetParam(), arguments, dir.root);
  }

  // Reads CONTROL.ALT whatever output name the run was given. Tests that send the output elsewhere
  // use it to show that the former file was not touched.
  std::string output() { return readFile(dir.path("CONTROL.ALT")); }
  // Gives the names in one string, so a single comparison also catches a temporary file left
  // behind.
  std::string files() { return listDirectory(dir.root); }

  TempDir dir;
};

// The names go by position, so the lambda depends on kRealMode coming first. A name is needed at
// all because GoogleTest takes only letters, digits and underscores there, which rules out a
// program's path.
INSTANTIATE_TEST_SUITE_P(BothProfiles, Conversion, ::testing::Values(kRealMode, kProtectedMode),
                         [](const auto& info) { return info.index == 0 ? "RealMode" : "ProtectedMode"; });

// One successful conversion: the whole CONTROL.DAT, the whole CONTROL.ALT expected from it, and
// the number of entries converted, which is the number of dots on the console.
struct LayoutCase {
  const char* why;
  std::string control;
  std::string alt;
  int dots;
};

// Longer than both limits, 80 for a name and 255 for a header or trailer line. It has to stand
// above kLayouts, as objects in one file are initialised in the order of their definitions.
const std::string kLong300 = std::string(300, 'h');

// An entry is a number line and a name line, and a count of N announces N + 1 of them. In the
// first case the count 1 takes "0", "main" and "007", "SYSOP": 007 is rewritten as 7, main is
// replaced from the list, SYSOP is kept, and HELLO is already trailer. With -3 there is no entry,
// so "0" and "main" are copied as they stand. A number is written back in decimal without the text
// behind it: $1F gives 31 and "12 and words" gives 12.
const LayoutCase kLayouts[] = {
    {"numbers rewritten, a name replaced, a name kept",
     header("1") + crlf({"0", "main", "007", "SYSOP", "HELLO"}),
     rewrittenHeader("1") + crlf({"0", "Main board for everyone", "7", "SYSOP", "HELLO"}), 2},
    {"a negative count: no entries, the rest is trailer", header("-3") + crlf({"0", "main"}),
     rewrittenHeader("-3") + crlf({"0", "main"}), 0},
    {"a count of 0 is one entry", header("0") + crlf({"5", "main", "T"}),
     rewrittenHeader("0") + crlf({"5", "Main board for everyone", "T"}), 1},
    {"number forms +0001 and $1F, text after a number",
     header("+0001") + crlf({"$1F", "x", "12 and words", "y", "T"}),
     rewrittenHeader("1") + crlf({"31", "x", "12", "y", "T"}), 2},
    {"blank lines before a number are passed over", header("0") + crlf({"", "   ", "5", "main", "T"}),
     rewrittenHeader("0") + crlf({"5", "Main board for everyone", "T"}), 1},
    {"a name is cut at 80, header and trailer lines at 255",
     crlf({kLong300, "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10", "0", "1", std::string(90, 'n'), kLong300}),
     crlf({std::string(255, 'h'), "A2", "A3", "A4", "A5", "A6", "A7", "A80", "0", "", "0", "1", std::string(80, 'n'),
           std::string(255, 'h')}),
     1},
    {"an empty line 8 becomes 0", header("0", "") + crlf({"1", "x", "T"}),
     rewrittenHeader("0", "") + crlf({"1", "x", "T"}), 1},
    {"CR-only line ends read like CR LF",
     "A1\rA2\rA3\rA4\rA5\rA6\rA7\rA8\rA9\rA10\r0\r1\rmain\rT\r",
     rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"}), 1},
    {"LF-only line ends (unzip -a) read like CR LF; CONTROL.ALT still has CR LF",
     "A1\nA2\nA3\nA4\nA5\nA6\nA7\nA8\nA9\nA10\n1\n1\nmain\n2\nsysop\nT\n",
     rewrittenHeader("1") + crlf({"1", "Main board for everyone", "2", "sysop", "T"}), 2},
    {"line ends mixed: LF, CR LF and a lone CR", "A1\nA2\r\nA3\rA4\nA5\nA6\nA7\nA8\r\nA9\nA10\n0\r\n1\nmain\rT",
     rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"}), 1},
    {"SUB in the trailer ends the copy", header("0") + crlf({"1", "x", "HELLO"}) + "\x1A" "JUNK\r\n",
     rewrittenHeader("0") + crlf({"1", "x", "HELLO"}), 1},
    {"a last line without a line end gets one", header("0") + crlf({"1", "x"}) + "HELLO",
     rewrittenHeader("0") + crlf({"1", "x", "HELLO"}), 1},
    {"the input ending right after the last entry gives one empty trailer line", header("0") + crlf({"1", "x"}),
     rewrittenHeader("0") + crlf({"1", "x", ""}), 1},
    {"entries beyond the count are copied as trailer", header("0") + crlf({"1", "x", "2", "main"}),
     rewrittenHeader("0") + crlf({"1", "x", "2", "main"}), 1},
};

TEST_P(Conversion, Layout) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.why);
    auto result = convert(c.control);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, successfulConsole(c.dots));
    EXPECT_EQ(output(), c.alt);
    // The new file must have taken the former one's place with nothing else left beside it.
    EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

// "Runtime error CCC at SSSS:3LLL." with the profile's segment; 3 is the base of
// control_rewrite.cpp, LLL its line, which moves with the source.
std::string withoutLine(std::string output) {
  // The report ends in three digits, a full stop, CR and LF, so the digits start six bytes from
  // the end: ":3123.\r\n" becomes ":3LLL.\r\n". The size check keeps the subtraction from wrapping
  // on short output, where replace would throw.
  if (output.size() >= 6) output.replace(output.size() - 6, 3, "LLL");
  return output;
}

// The segment tells the profiles apart: 0000 in real mode, 0001 in protected mode. The line digits
// are the placeholder that withoutLine puts in, so the two are to be compared only after it has
// run.
std::string report(const std::string& code, const std::string& program) {
  return "Runtime error " + code + " at " + (program == kRealMode ? "0000" : "0001") + ":3LLL.\r\n";
}

// One conversion that must fail. The status serves twice, as the exit status and as the code
// printed in the report.
struct FailureCase {
  const char* why;
  std::string control;
  int status;
  std::string consoleTail;  // after the loading lines, before the report
};

// 106 is a line that is no number where one is due, 100 the end of the input inside the header or
// an entry. The dots show how far the run came: a count of 3 wants four entries, so with one there
// it prints one dot and then fails with 100. An entry whose name is missing earns no dot, as with
// "1", "main", "2". A SUB counts as the end just as the real end does.
const FailureCase kFailures[] = {
    {"a name where a number belongs", header("1") + crlf({"1", "x", "HELLO", "BBSNEWS"}), 106,
     creating(1)},
    {"a count beyond the entries, nothing after them", header("3") + crlf({"1", "x"}), 100, creating(1)},
    {"a damaged count of 2147483647", header("2147483647") + crlf({"1", "x", "2", "y"}), 100, creating(2)},
    {"an empty CONTROL.DAT", "", 100, creating(0)},
    {"a header shorter than 11 lines: the count reads as 0, its entry is missing", crlf({"A1", "A2"}) + "\x1A", 100,
     creating(0)},
    {"the count one too large and a last empty line: the number field meets the end",
     header("1") + crlf({"1", "main", ""}), 100, creating(1)},
    {"the number field meets a SUB", header("1") + crlf({"1", "main"}) + "\x1A", 100, creating(1)},
    {"the name line is missing after the last number line", header("1") + crlf({"1", "main", "2"}), 100,
     creating(1)},
    {"the last number line has no line end and no name after it", header("0") + "7", 100, creating(0)},
};

TEST_P(Conversion, FailuresLeaveTheFormerControlAltAndNoStrayFile) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.why);
    auto result = convert(c.control);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(withoutLine(result.output), loading() + c.consoleTail + report(std::to_string(c.status), GetParam()));
    // The entries converted before the failure must not show: CONTROL.ALT is replaced as a whole
    // or not at all.
    EXPECT_EQ(output(), kFormer);
    EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

TEST_P(Conversion, MissingDescriptionFileStopsWith99BeforeAnythingElse) {
  auto result = convert(header("0"), kDescriptions, {"NOPE.LST"});
  EXPECT_EQ(result.status, 99);
  // No "Loading" line is expected, as the description list is opened before the first of them is
  // printed.
  EXPECT_EQ(result.output, kBanner + "Unable to open conference description file: NOPE.LST\r\n");
  EXPECT_EQ(output(), kFormer);
  EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT");
}

TEST_P(Conversion, MissingControlDatStopsWith99AndLeavesControlAlt) {
  auto result = convert(header("0"), kDescriptions, {"CONFS.LST", "NONE.DAT"});
  EXPECT_EQ(result.status, 99);
  // The "Creating" line is missing because CONTROL.DAT is opened before the output is. The loading
  // line has already ended, so the message needs no line end in front of it.
  EXPECT_EQ(result.output, loading("CONFS.LST", "NONE.DAT") + "! Unable to open NONE.DAT\r\n");
  EXPECT_EQ(output(), kFormer);
  EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT");
}

TEST_P(Conversion, ControlAltInAMissingDirectoryStopsWith99) {
  auto result = convert(header("0"), kDescriptions, {"CONFS.LST", "CONTROL.DAT", "no/such/CONTROL.ALT"});
  EXPECT_EQ(result.status, 99);
  // Here the "Creating" line is still open when the create fails, so the message starts with CR
  // LF.
  EXPECT_EQ(result.output, loading() + creating(0, "no/such/CONTROL.ALT") + "\r\n! Unable to create no/such/CONTROL.ALT\r\n");
  EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT");
}

// Names as long as the system takes (PATH_MAX less its zero), shown whole;
// a longer one is never used cut.
TEST_P(Conversion, ANameTooLongToUseWholeIsNeverUsedCut) {
  // The name is over the limit by more than its closing zero. The message shows its first PATH_MAX
  // - 1 bytes, 4095 on Linux, but the status must be that of a file that could not be opened.
  std::string longName(PATH_MAX + 100, 'L');
  auto result = convert(header("0"), kDescriptions, {longName});
  EXPECT_EQ(result.status, 99);
  EXPECT_EQ(result.output,
            kBanner + "Unable to open conference description file: " + longName.substr(0, PATH_MAX - 1) + "\r\n");
}

TEST_P(Conversion, LongAbsoluteNamesAreUsedAndShownWhole) {
  std::string folder = dir.root;
  // Each step adds 201 characters, so five at most reach 900. A folder name of 200 stays below the
  // usual limit of 255 for a single name, and the folders are made one by one because mkdir
  // creates only the last part of a path.
  while (folder.size() < 900) {
    folder += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }
  writeFile(folder + "/CONFS.LST", kDescriptions);
  writeFile(folder + "/CONTROL.DAT", header("0") + crlf({"1", "main", "T"}));
  const std::string names[] = {folder + "/CONFS.LST", folder + "/CONTROL.DAT", folder + "/CONTROL.ALT"};
  // Not through convert(), which would put the files in the top directory.
  auto result = testing_support::runProgram(GetParam(), {names[0], names[1], names[2]}, dir.root);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, loading(names[0], names[1]) + creating(1, names[2]) + "done.\r\n");
  EXPECT_EQ(readFile(names[2]), rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"}));

  // The 250 characters again fit a single name, so the open fails because the folder is not there
  // and not because the name is too long. The message must still show it whole.
  std::string missing = folder + "/" + std::string(250, 'm') + "/CONTROL.DAT";
  result = testing_support::runProgram(GetParam(), {names[0], missing}, dir.root);
  EXPECT_EQ(result.status, 99);
  EXPECT_EQ(result.output, loading(names[0], missing) + "! Unable to open " + missing + "\r\n");
}

TEST_P(Conversion, ThirdArgumentNamesTheOutputAndFurtherArgumentsAreIgnored) {
  auto result = convert(header("0") + crlf({"1", "main", "T"}), kDescriptions,
                        {"CONFS.LST", "CONTROL.DAT", "OUT.ALT", "ignored", "too"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir.path("OUT.ALT")), rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"}));
  // Once a third argument is given, the default CONTROL.ALT is not written.
  EXPECT_EQ(output(), kFormer);
}

// The shell has split the line already: a name keeps its blanks, and an empty
// argument is a name that no file has (never standard input or output).
TEST_P(Conversion, EachArgumentIsOneWholeName) {
  // The folder must exist beforehand, since the program does not make one for its output.
  ASSERT_EQ(mkdir(dir.path("QWK in").c_str(), 0755), 0);
  auto result = convert(header("0") + crlf({"1", "main", "T"}), kDescriptions,
                        {"CONFS.LST", "CONTROL.DAT", "QWK in/CONTROL.ALT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir.path("QWK in/CONTROL.ALT")), rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"}));
  // The listing covers the top level only: "QWK in" is one entry, and the file inside it does not
  // appear.
  EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT QWK in");
}

struct EmptyNameCase {
  std::vector<std::string> arguments;
  std::string console;
};

// An empty argument counts as given, so no default steps in: {"CONFS.LST", ""} fails although
// CONTROL.DAT is there to be read. The messages simply end in an empty name.
TEST_P(Conversion, AnEmptyArgumentNamesNoFile) {
  const EmptyNameCase cases[] = {
      {{""}, kBanner + "Unable to open conference description file: \r\n"},
      {{"CONFS.LST", ""}, loading("CONFS.LST", "") + "! Unable to open \r\n"},
      {{"CONFS.LST", "CONTROL.DAT", ""}, loading() + creating(0, "") + "\r\n! Unable to create \r\n"},
  };
  for (const EmptyNameCase& c : cases) {
    // The empty argument is the last one in each case, so their number is also its position.
    SCOPED_TRACE(c.arguments.size());
    auto result = convert(header("0") + crlf({"1", "main", "T"}), kDescriptions, c.arguments);
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(result.output, c.console);
    EXPECT_EQ(output(), kFormer);
    EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

TEST_P(Conversion, OutputOverItsOwnInputIsSafe) {
  // The second and third arguments are the same file. The result must equal that of a separate
  // output, which rules out emptying the target while it is still being read.
  auto result = convert(header("0") + crlf({"1", "main", "T"}), kDescriptions,
                        {"CONFS.LST", "CONTROL.DAT", "CONTROL.DAT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir.path("CONTROL.DAT")), rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"}));
}

TEST_P(Conversion, DescriptionListWithLfLineEnds) {
  std::string list = "GENERAL  General chat\nMAIN     Main board\nSYSOP    To the sysop";  // no final line end
  // The entries come in another order than the list, so a match by position would show. A replaced
  // name is the whole list line, with its key in the list's spelling and its run of blanks kept.
  auto result = convert(header("2") + crlf({"1", "main", "2", "sysop", "3", "general", "T"}), list);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(output(), rewrittenHeader("2") + crlf({"1", "MAIN     Main board", "2", "SYSOP    To the sysop", "3",
                                                  "GENERAL  General chat", "T"}));
}

TEST_P(Conversion, HexadecimalCountWiderThan32Bits) {
  // Nine F digits make 36 bits. Real mode keeps the low 32, all ones, which read as -1 and so
  // announce no entries. Protected mode refuses the number with 106.
  auto result = convert(header("$FFFFFFFFF") + crlf({"T"}));
  if (GetParam() == kRealMode) {
    EXPECT_EQ(result.status, 0) << "its low 32 bits: -1, no entries";
    EXPECT_EQ(output(), rewrittenHeader("-1") + crlf({"T"}));
  } else {
    EXPECT_EQ(result.status, 106);
    EXPECT_EQ(output(), kFormer);
  }
}

TEST_P(Conversion, ConsoleOnAFullDiskEndsWithItsNumber) {
  writeFile(dir.path("CONFS.LST"), kDescriptions);
  // Every write to /dev/full fails with ENOSPC. CONTROL.DAT is not even written here, since the
  // run ends before it would be opened.
  pid_t pid = testing_support::startProgram(GetParam(), {"CONFS.LST"}, dir.root, "/dev/full");
  EXPECT_EQ(testing_support::waitForExit(pid), ENOSPC) << "the banner's write fails on a device: the system's number";
}

// FIONREAD gives the bytes written but not yet read, and Linux answers it on the writing end too.
// The result is also 0 if the call fails, as waiting starts at 0.
int bytesInPipe(int fd) {
  int waiting = 0;
  ioctl(fd, FIONREAD, &waiting);
  return waiting;
}

// The line in /proc reads like "412 (name) S 1 ...", with the state two characters after the
// closing bracket. The search runs from the end because the name may itself hold blanks or
// brackets. S is a sleep that a signal can interrupt. If the process is gone there is no bracket
// to find and the answer is false.
bool isSleeping(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}

// Ctrl-C while the program waits in a read: the description list is a FIFO
// that never ends. Both profiles leave with 255, the console written out.
TEST_P(Conversion, InterruptDuringAReadEndsWith255) {
  std::string fifo = dir.path("CONFS.LST");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string consolePath = dir.path("console");
  pid_t pid = testing_support::startProgram(GetParam(), {"CONFS.LST"}, dir.root, consolePath);
  int writer = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
  ASSERT_GE(write(writer, "MAIN  Main board\r\n", 18), 0);
  // Once it has taken the line and sleeps, it can only be waiting in its next read.
  for (int i = 0; i < 1000 && !(bytesInPipe(writer) == 0 && isSleeping(pid)); ++i) usleep(2000);
  // The wait above gives up after 1000 rounds of 2 ms and the signal is then sent regardless, so a
  // slow start shows as a failed expectation rather than a hang.
  kill(pid, SIGINT);
  EXPECT_EQ(testing_support::waitForExit(pid), 255);
  // The writing end stays open until the program has left. Closed earlier, it would give the
  // waiting read an end of file, and the run would go on without needing the signal.
  close(writer);
  EXPECT_EQ(readFile(consolePath), kBanner + " \xFE Loading CONFS.LST ...\r\n");
}

// Reads up to the end of file or an error. On a pipe the end comes only when the last writing
// descriptor is closed, so a caller must have closed its own first.
std::string readAll(int fd) {
  std::string all;
  char chunk[4096];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<size_t>(got));
  return all;
}

// The console is a pipe that its reader has let fill up: the first 128 bytes
// of the banner wait in a write when Ctrl-C comes. They still come out.
TEST_P(Conversion, InterruptWhileTheConsoleWaitsOnAFullPipeLosesNoMessage) {
  writeFile(dir.path("CONFS.LST"), kDescriptions);
  writeFile(dir.path("CONTROL.DAT"), header("0") + crlf({"1", "main", "T"}));
  writeFile(dir.path("CONTROL.ALT"), kFormer);
  int ends[2];
  // Close-on-exec keeps these two descriptors out of the executed program, which then has the pipe
  // only as its console.
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  // The kernel may round the requested size up, so the real capacity is asked for. Exactly that
  // many bytes fill the pipe without blocking this test, and the program's first write then has to
  // wait.
  std::string earlier(static_cast<size_t>(fcntl(ends[1], F_GETPIPE_SZ)), 'e');
  ASSERT_EQ(write(ends[1], earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
  pid_t pid = testing_support::startProgram(GetParam(), {"CONFS.LST"}, dir.root, "/dev/fd/" + std::to_string(ends[1]));
  // Without this, readAll would never see the end of file, even after the program has left.
  close(ends[1]);
  for (int i = 0; i < 1000 && !isSleeping(pid); ++i) usleep(2000);
  kill(pid, SIGINT);
  usleep(50000);  // the signal is taken while the write still waits
  // Reading has to come before waitForExit. It makes the room that the pending write waits for;
  // the other way round, program and test would wait for each other. Only the first 128 bytes of
  // the banner are expected, so the rest is not written after the interrupt.
  EXPECT_EQ(readAll(ends[0]), earlier + kBanner.substr(0, 128));
  close(ends[0]);
  EXPECT_EQ(testing_support::waitForExit(pid), 255);
  EXPECT_EQ(output(), kFormer);
}

// One run in which the shell opens log.txt on some descriptor and the third argument names that
// descriptor or the file behind it.
struct DescriptorCase {
  std::string name;      ///< the third argument ($$ is the program's own process number)
  const char* redirect;  ///< how the shell opens log.txt for the program
  bool consoleThere;     ///< the console goes to log.txt too
  int status;            ///< 99: refused at the start, log.txt untouched
};

// /dev/stdout and the like, in every spelling, and the very file that is
// standard output, name the descriptor the shell opened: the program writes
// through it, so `>` keeps the console's messages beside CONTROL.ALT's lines
// and `>>` appends; log.txt is never replaced. A descriptor open for reading
// only is refused at the start.
TEST_P(Conversion, ADescriptorNameIsWrittenInItsOwnMode) {
  // The link lives in a directory of its own, so it does not turn up in the listing checked at the
  // end of each case.
  TempDir links;
  ASSERT_EQ(symlink("/dev/stdout", links.path("out").c_str()), 0);
  const DescriptorCase cases[] = {
      {"/dev/stdout", ">", true, 0},
      {"/dev/stdout", ">>", true, 0},
      {"/dev/stderr", "2>>", false, 0},
      {"/dev/fd/3", "3>>", false, 0},
      {"/proc/self/fd/1", ">>", true, 0},
      {"/proc/thread-self/fd/1", ">>", true, 0},
      {"/proc/$$/fd/1", ">>", true, 0},
      {"/proc/self/fd/3", "3>>", false, 0},
      {"/dev//stdout", ">>", true, 0},
      {"//dev/stdout", ">>", true, 0},
      {"/dev/./stdout", ">>", true, 0},
      {"/dev/../dev/stdout", ">>", true, 0},
      {"/dev//fd/./3", "3>>", false, 0},
      {links.path("out"), ">>", true, 0},
      {"log.txt", ">>", true, 0},
      {"log.txt", "2>>", false, 0},
      {"/dev/stdin", "<>", false, 0},
      {"/dev/stdin", "<", false, 99},
      {"/dev/fd/3", "3<", false, 99},
  };
  const std::string alt = rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"});
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.name + " " + c.redirect);
    writeFile(dir.path("CONFS.LST"), kDescriptions);
    writeFile(dir.path("CONTROL.DAT"), header("0") + crlf({"1", "main", "T"}));
    writeFile(dir.path("CONTROL.ALT"), kFormer);
    const std::string before = "earlier lines\n";
    writeFile(dir.path("log.txt"), before);
    struct stat former;
    ASSERT_EQ(stat(dir.path("log.txt").c_str(), &former), 0);
    // exec keeps the shell's process number, so the number in pid.txt is the program's own and
    // /proc/$$/fd/1 names its own descriptor. The name is left unquoted for the shell to expand
    // $$. The redirection to console.txt is added only when the console is not meant to go to
    // log.txt.
    std::string command = "cd '" + dir.root + "' && echo $$ > pid.txt && exec '" + GetParam() +
                          "' CONFS.LST CONTROL.DAT " + c.name + (c.consoleThere ? "" : " > console.txt") + " " +
                          c.redirect + " log.txt";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);

    std::string name = c.name;
    // The program saw the expanded name and prints that, so the expected text needs the number as
    // well. The last character dropped from pid.txt is the line end that echo wrote.
    if (size_t at = name.find("$$"); at != std::string::npos) {
      std::string pid = readFile(dir.path("pid.txt"));
      name.replace(at, 2, pid.substr(0, pid.size() - 1));
    }
    unlink(dir.path("pid.txt").c_str());
    std::string log = readFile(dir.path("log.txt"));
    if (c.status == 99) {
      EXPECT_EQ(log, before);
      EXPECT_EQ(readFile(dir.path("console.txt")),
                loading() + creating(0, name) + "\r\n! Unable to create " + name + "\r\n");
    } else {
      const std::string console = loading() + creating(1, name) + "done.\r\n";
      // Only the >> forms must keep the earlier line. With > the shell has emptied the file. With
      // <> nothing is emptied, but writing starts at offset 0 and the 72 bytes of alt cover the 14
      // that were there.
      std::string kept = std::string(c.redirect).find(">>") != std::string::npos ? before : "";
      ASSERT_EQ(log.substr(0, kept.size()), kept);
      log.erase(0, kept.size());
      if (c.consoleThere) {
        // The converted lines must lie in the log in one piece. Where they fall among the
        // console's messages is left open; once they are cut out, the messages must be complete.
        size_t at = log.find(alt);
        ASSERT_NE(at, std::string::npos) << log;
        log.erase(at, alt.size());
        EXPECT_EQ(log, console) << "the rest is the console, whole";
      } else {
        EXPECT_EQ(log, alt);
        EXPECT_EQ(readFile(dir.path("console.txt")), console);
      }
    }
    struct stat now;
    ASSERT_EQ(stat(dir.path("log.txt").c_str(), &now), 0);
    // A file renamed into place would have the right contents but another inode, and the shell's
    // descriptor would still point at the old one.
    EXPECT_EQ(now.st_ino, former.st_ino) << "the same file, not a replacement";
    EXPECT_EQ(output(), kFormer);
    // Removed before the listing, as pid.txt was, so that only what the program leaves can disturb
    // it. In cases without a console.txt the call just fails.
    unlink(dir.path("console.txt").c_str());
    EXPECT_EQ(files(), "CONFS.LST CONTROL.ALT CONTROL.DAT log.txt");
  }
}

// The name relative to the folder it is in: `cd /dev; namefit ... stdout`.
TEST_P(Conversion, StandardOutputByARelativeNameIsWrittenThroughItToo) {
  writeFile(dir.path("CONFS.LST"), kDescriptions);
  writeFile(dir.path("CONTROL.DAT"), header("0") + crlf({"1", "main", "T"}));
  writeFile(dir.path("log.txt"), "earlier lines\n");
  // The inputs need absolute names because the working folder is /dev. Only "stdout" is relative,
  // and it can be recognised only together with that folder.
  std::string command = "cd /dev && exec '" + GetParam() + "' '" + dir.path("CONFS.LST") + "' '" +
                        dir.path("CONTROL.DAT") + "' stdout >> '" + dir.path("log.txt") + "'";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  std::string log = readFile(dir.path("log.txt"));
  EXPECT_EQ(log.substr(0, 14), "earlier lines\n");
  EXPECT_NE(log.find(rewrittenHeader("0") + crlf({"1", "Main board for everyone", "T"})), std::string::npos);
  EXPECT_NE(log.find("done.\r\n"), std::string::npos);
}

// A real packet stored with LF line ends, as `unzip -a` leaves one, converts
// to the very CONTROL.ALT its CR LF copy gives.
TEST_P(Conversion, ARealPacketWithLfLineEndsConvertsAsItsCrLfCopy) {
  const std::string packet = std::string(NAMEFIT_SOURCE_DIR) + "/../shared/realdata/pyqwk-maximus-benden/";
  if (!testing_support::fileExists(packet + "CONTROL.DAT.LF-as-indexed"))
    GTEST_SKIP() << "no ../shared/realdata: the real LF-only packet is not tried";
  const std::string list = crlf({"GENERAL MESSAGES  General messages", "PNW.TECH  Pacific north-west tech"});
  auto crLf = convert(readFile(packet + "CONTROL.DAT"), list);
  // Taken before the second convert, which writes to the same CONTROL.ALT.
  std::string fromCrLf = output();
  auto lf = convert(readFile(packet + "CONTROL.DAT.LF-as-indexed"), list);
  EXPECT_EQ(crLf.status, 0);
  EXPECT_EQ(lf.status, 0);
  EXPECT_EQ(lf.output, crLf.output);
  EXPECT_EQ(output(), fromCrLf);
  // Shows that a name was in fact replaced from the list. Two equal outputs alone would also come
  // from a run that matched nothing.
  EXPECT_NE(fromCrLf.find("\r\nGENERAL MESSAGES  General messages\r\n"), std::string::npos);
  EXPECT_EQ(std::count(fromCrLf.begin(), fromCrLf.end(), '\n'), 25) << "line for line, each ending in CR LF";
  // As many CRs as LFs: the LF input must not leave bare LFs in the output, nor doubled CRs.
  EXPECT_EQ(std::count(fromCrLf.begin(), fromCrLf.end(), '\r'), 25);
}

}  // namespace

namespace {

// A width of 8 gives "L0000001", "L0000002" and so on, each with CR LF after it. The width counts
// the L but not the line end, and has to stay below 64 to fit the buffer.
std::string numberedLines(int count, int width) {
  std::string all;
  char line[64];
  for (int i = 1; i <= count; ++i) {
    snprintf(line, sizeof line, "L%0*d", width - 1, i);
    all += std::string(line) + "\r\n";
  }
  return all;
}

// 64083 lines: 64081 are kept, the 64082nd is read and dropped, the 64083rd never read.
TEST(DescriptionLimits, TheListHolds64081Lines) {
  TempDir dir;
  std::string list = numberedLines(64080, 8) + "LASTKEPT  line 64081\r\nDROPPED  line 64082\r\nNEVER  line 64083\r\n";
  writeFile(dir.path("CONFS.LST"), list);
  // The three names ask for the lines around the limit. Only lastkept is replaced; dropped and
  // never come out as they went in, which shows that their lines are not in the list.
  writeFile(dir.path("CONTROL.DAT"), header("2") + crlf({"1", "lastkept", "2", "dropped", "3", "never", "T"}));
  // Protected mode only: the 300688 bytes that the next test works out for real mode would leave
  // under 5 bytes for each of the 64081 lines.
  auto result = testing_support::runProgram(kProtectedMode, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir.path("CONTROL.ALT")),
            rewrittenHeader("2") + crlf({"1", "LASTKEPT  line 64081", "2", "dropped", "3", "never", "T"}));
}

// Real mode: 589824 bytes less two buffers (2 x 16392) and four blocks
// (4 x 64088) leave 300688; each 40-byte line takes 48, so after line index
// 6254 is read only 496 bytes are free.
TEST(DescriptionLimits, RealModeRunsOutOfMemoryAtAKnownLine) {
  TempDir dir;
  // At 48 bytes a line the 10000 lines need 480000 bytes, well over the 300688 there are, so the
  // run is bound to stop inside the list.
  writeFile(dir.path("CONFS.LST"), numberedLines(10000, 40));
  writeFile(dir.path("CONTROL.DAT"), header("0") + crlf({"1", "x", "T"}));
  writeFile(dir.path("CONTROL.ALT"), kFormer);
  auto real = testing_support::runProgram(kRealMode, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(real.status, 1);
  EXPECT_EQ(real.output, kBanner + " \xFE Loading CONFS.LST ...\r\n"
                                   "\r\nNot enough RAM to process: CONFS.LST\r\n"
                                   "Program ABORTED while loading line: 6254\r\n\r\n");
  // The run ends while still loading, before any output is begun.
  EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);

  // The same files pass here, so the stop above comes from real mode's memory and not from the
  // list.
  auto protectedMode = testing_support::runProgram(kProtectedMode, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(protectedMode.status, 0);
}

}  // namespace
