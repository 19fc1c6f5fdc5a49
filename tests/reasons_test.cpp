// A reason for every failure: one line on standard error in the form Linux
// tools use, the name as typed and the system's words; the console's messages
// on standard output stay as they are (the other tests hold them byte for byte).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/reasons.h"
#include "platform/posix/terminal.h"
#include "tests/test_support.h"

namespace {

using testing_support::kProtectedMode;
using testing_support::kRealMode;
using testing_support::readFile;
using testing_support::writeFile;

using testing_support::putSampleInputs;

// The sample's count raised: the first trailer line is read as a number.
void badNumber(const std::string& folder) {
  putSampleInputs(folder);
  std::string control = readFile(folder + "/CONTROL.DAT");
  control.replace(control.find("\r\n11\r\n"), 6, "\r\n12\r\n");
  writeFile(folder + "/CONTROL.DAT", control);
}

// The same, cut before the trailer: the thirteenth conference is missing.
void endsEarly(const std::string& folder) {
  badNumber(folder);
  std::string control = readFile(folder + "/CONTROL.DAT");
  writeFile(folder + "/CONTROL.DAT", control.substr(0, control.find("HELLO")));
}

void fortyByteLines(const std::string& folder) {
  putSampleInputs(folder);
  std::string list;
  for (int i = 0; i < 10000; ++i) list += "L" + std::to_string(1000000 + i) + std::string(31, ' ') + "\r\n";
  writeFile(folder + "/CONFS.LST", list);
}

// The list twice in spellings that differ only in letter case, or thrice.
void listTwice(const std::string& folder) {
  putSampleInputs(folder);
  writeFile(folder + "/confs.lst", readFile(folder + "/CONFS.LST"));
}

void listThrice(const std::string& folder) {
  listTwice(folder);
  writeFile(folder + "/Confs.lst", readFile(folder + "/CONFS.LST"));
}

void noHeapRoom() {
  struct rlimit limit = {10000000, 10000000};
  setrlimit(RLIMIT_AS, &limit);
}

struct ReasonCase {
  const char* why;
  const std::string* program;
  std::vector<std::string> arguments;
  void (*fixture)(const std::string& folder);
  void (*prepare)();
  int status;
  std::string line;  ///< on standard error; empty: nothing there
};

const std::string kTooLong(PATH_MAX + 10, 'n');

const ReasonCase kReasons[] = {
    {"a description list that is not there", &kProtectedMode, {"NOPE.LST"}, putSampleInputs, nullptr, 99,
     "namefit: NOPE.LST: No such file or directory\n"},
    {"a CONTROL.DAT that is not there", &kProtectedMode, {"CONFS.LST", "NONE.DAT"}, putSampleInputs, nullptr, 99,
     "namefit: NONE.DAT: No such file or directory\n"},
    {"a folder as the description list", &kProtectedMode, {"."}, putSampleInputs, nullptr, 99,
     "namefit: .: Is a directory\n"},
    {"an empty name", &kProtectedMode, {"CONFS.LST", ""}, putSampleInputs, nullptr, 99,
     "namefit: '': No such file or directory\n"},
    {"a name longer than the system takes, shown whole", &kProtectedMode, {kTooLong}, putSampleInputs, nullptr, 99,
     "namefit: " + kTooLong + ": File name too long\n"},
    {"a name not there as typed, two entries alike but for letter case", &kProtectedMode, {"Confs.Lst"}, listTwice,
     nullptr, 99, "namefit: Confs.Lst: matches CONFS.LST and confs.lst, which differ only in letter case\n"},
    {"three entries alike: the first two in byte order", &kProtectedMode, {"cOnFs.LsT"}, listThrice, nullptr, 99,
     "namefit: cOnFs.LsT: matches CONFS.LST, Confs.lst and others, which differ only in letter case\n"},
    {"CONTROL.ALT in a folder that is not there", &kProtectedMode, {"CONFS.LST", "CONTROL.DAT", "no/CONTROL.ALT"},
     putSampleInputs, nullptr, 99, "namefit: no/CONTROL.ALT: No such file or directory\n"},
    {"CONTROL.ALT as standard input, open for reading", &kProtectedMode, {"CONFS.LST", "CONTROL.DAT", "/dev/stdin"},
     putSampleInputs, nullptr, 99, "namefit: /dev/stdin: Bad file descriptor\n"},
    {"CONTROL.ALT on a full device", &kProtectedMode, {"CONFS.LST", "CONTROL.DAT", "/dev/full"}, putSampleInputs,
     nullptr, 28, "namefit: /dev/full: No space left on device\n"},
    {"a number line holding a name: where, and what", &kProtectedMode, {"CONFS.LST"}, badNumber, nullptr, 106,
     "namefit: CONTROL.DAT:36: \"HELLO\" is not a number\n"},
    {"CONTROL.DAT ending inside its conferences", &kProtectedMode, {"CONFS.LST"}, endsEarly, nullptr, 100,
     "namefit: CONTROL.DAT: ends before the last conference its count announces\n"},
    {"the real-mode heap full while the list loads", &kRealMode, {"CONFS.LST"}, fortyByteLines, nullptr, 1,
     "namefit-real: CONFS.LST: Cannot allocate memory\n"},
    {"no room for the heap at all", &kProtectedMode, {"CONFS.LST"}, putSampleInputs, noHeapRoom, 203,
     "namefit: Cannot allocate memory\n"},
    {"success says nothing", &kProtectedMode, {"CONFS.LST"}, putSampleInputs, nullptr, 0, ""},
    {"the usage screen is no failure", &kProtectedMode, {}, putSampleInputs, nullptr, 1, ""},
    {"nor is --help", &kProtectedMode, {"-h"}, putSampleInputs, nullptr, 0, ""},
    {"an unknown option, in the name the program was called by", &kRealMode, {"CONFS.LST", "-x"},
     putSampleInputs, nullptr, 1, "namefit-real: -x: unknown option (try 'namefit-real --help')\n"},
    {"the check that finds something to do says it on standard output only", &kProtectedMode,
     {"--check", "CONFS.LST"}, putSampleInputs, nullptr, 250, ""},
    {"the check fails as a run fails", &kProtectedMode, {"--check", "NOPE.LST"}, putSampleInputs, nullptr, 99,
     "namefit: NOPE.LST: No such file or directory\n"},
};

TEST(Reasons, EveryFailureSaysWhyOnStandardError) {
  for (const ReasonCase& c : kReasons) {
    SCOPED_TRACE(c.why);
#if defined(__SANITIZE_ADDRESS__)
    if (c.prepare == noHeapRoom) continue;  // AddressSanitizer's shadow needs more than any such limit
#endif
    testing_support::TempDir dir;
    c.fixture(dir.root);
    auto result = testing_support::runProgramWithErrors(*c.program, c.arguments, dir.root, c.prepare);
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_EQ(result.errors, c.line);
  }
}

// The refusal is the folder's: the user may write CONTROL.ALT, but not the
// folder it is replaced in, so the line names the folder. Root may write any
// folder: as root the run is the second user's.
TEST(Reasons, AFolderTheUserMayNotWriteIsNamed) {
  testing_support::SecondUser user;
  if (geteuid() == 0 && !user.made) GTEST_SKIP() << "an unwritable folder not tried: as root it needs useradd";
  testing_support::TempDir dir;
  chmod(dir.root.c_str(), 0755);
  std::string folder = dir.path("packet");
  mkdir(folder.c_str(), 0755);
  testing_support::putSamplePacket(folder);
  std::string program = kProtectedMode;
  void (*prepare)() = nullptr;
  if (user.made) {
    program = testing_support::programForTheSecondUser(dir);
    prepare = testing_support::becomeTheSecondUser;
    ASSERT_EQ(chown((folder + "/CONTROL.ALT").c_str(), user.uid, user.primaryGroup), 0);
  }
  chmod(folder.c_str(), 0555);
  auto result = testing_support::runProgramWithErrors(program, {"CONFS.LST"}, folder, prepare);
  chmod(folder.c_str(), 0755);
  char resolved[PATH_MAX];
  ASSERT_TRUE(realpath(folder.c_str(), resolved));
  EXPECT_EQ(result.status, 99);
  EXPECT_EQ(result.errors, "namefit: " + std::string(resolved) + ": Permission denied\n");
  EXPECT_EQ(readFile(folder + "/CONTROL.ALT"), testing_support::kFormer);
  EXPECT_EQ(testing_support::listDirectory(folder), "CONFS.LST CONTROL.ALT CONTROL.DAT");
}

// On a terminal a name's byte may show as three (a code page 437 glyph):
// the line still gives each name whole, however the name before it left its
// room. A path of about 4,000 such bytes that matches two entries of 255.
TEST(Reasons, ALineOnATerminalGivesEveryNameWhole) {
  testing_support::TempDir dir;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "a name on a terminal not tried: no pseudo-terminal to be had";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  struct termios raw;
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  const std::string said = dir.path("said");
  pid_t reader = fork();  // the terminal holds little: its lines are read as they come
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(terminal);
    int into = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char bytes[4096];
    for (ssize_t got; (got = read(master, bytes, sizeof bytes)) > 0;)
      (void)!write(into, bytes, static_cast<size_t>(got));
    _exit(0);
  }
  close(master);
  platform::posix::Alike alike = {};
  memset(alike.first, 0xB0, 255);
  memset(alike.second, 0xB1, 255);
  setenv("LC_ALL", "C.UTF-8", 1);
  int kept = dup(2);
  dup2(terminal, 2);
  close(terminal);
  platform::posix::chooseScreen();
  const size_t first = 4000, last = 4030;
  for (size_t length = first; length <= last; ++length) {
    const std::string name(length, '\xB0');
    platform::posix::tellAlike(reinterpret_cast<const uint8_t*>(name.data()), name.size(), alike);
  }
  dup2(kept, 2);
  close(kept);
  unsetenv("LC_ALL");
  platform::posix::chooseScreen();
  ASSERT_EQ(testing_support::waitForExit(reader), 0);
  const std::string shade = "\xE2\x96\x91", denser = "\xE2\x96\x92";  // B0 and B1 as the screen shows them
  std::string lines = readFile(said);
  for (size_t length = first; length <= last; ++length) {
    SCOPED_TRACE(length);
    std::string name, one, other;
    for (size_t i = 0; i < length; ++i) name += shade;
    for (size_t i = 0; i < 255; ++i) one += shade, other += denser;
    const std::string line =
        ": " + name + ": matches " + one + " and " + other + ", which differ only in letter case\n";
    size_t at = lines.find(line);
    ASSERT_NE(at, std::string::npos);
    lines.erase(0, at + line.size());
  }
}

// Standard output on a full device: the console's own failure is named so.
TEST(Reasons, AConsoleThatCannotBeWrittenIsStandardOutput) {
  testing_support::TempDir dir;
  putSampleInputs(dir.root);
  pid_t pid = testing_support::startProgram(kProtectedMode, {"CONFS.LST"}, dir.root, "/dev/full", nullptr,
                                            dir.path("errors"));
  EXPECT_EQ(testing_support::waitForExit(pid), 28);
  EXPECT_EQ(readFile(dir.path("errors")), "namefit: standard output: No space left on device\n");
}

// ---- A bad number: the file, its line and the text as read. The line is
// counted as the program reads lines, over whatever it read before the field.

// Ten header lines, then the count and the entries, each line ended by `end`.
std::string header(const std::string& end) {
  std::string lines;
  for (int i = 1; i <= 10; ++i) lines += "A" + std::to_string(i) + end;
  return lines;
}

// Enough conferences for their lines to pass the first 16,385-byte buffer.
std::string manyEntries(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += std::to_string(i) + "\r\nmain\r\n";
  return lines;
}

// The bad field at byte `fieldAt` of the file, after `lastEnd`: the first
// 16,385-byte buffer ends at byte 16385, in the field or just before it.
// Empty number lines, which the number read passes over, fill the gap.
std::string fieldAt(size_t at, const std::string& lastEnd) {
  std::string before = header("\r\n") + "5000\r\n";
  for (int entry = 0; before.size() + 16 < at - lastEnd.size(); ++entry)
    before += std::to_string(entry) + "\r\nmain\r\n";
  before += std::string(at - lastEnd.size() - before.size(), '\n') + lastEnd;
  return before + "12x34\r\nmain\r\n";
}

struct BadNumberCase {
  const char* why;
  const std::string* program;
  std::string control;
  std::string line;  ///< on standard error
};

const BadNumberCase kBadNumbers[] = {
    {"CR LF ends: the second conference's number", &kProtectedMode,
     header("\r\n") + "1\r\n0\r\nmain\r\nMain Board\r\nx\r\n",
     "namefit: CONTROL.DAT:14: \"Main Board\" is not a number\n"},
    {"lone LF ends", &kProtectedMode, header("\n") + "1\n0\nmain\nMain Board\nx\n",
     "namefit: CONTROL.DAT:14: \"Main Board\" is not a number\n"},
    {"lone CR ends", &kProtectedMode, header("\r") + "1\r0\rmain\rMain Board\rx\r",
     "namefit: CONTROL.DAT:14: \"Main Board\" is not a number\n"},
    {"LF CR is two line ends, CR CR LF two", &kProtectedMode, header("\r\n") + "1\n\r0\r\r\nmain\r\nx\r\n",
     "namefit: CONTROL.DAT:15: \"main\" is not a number\n"},
    {"the count on line 11", &kProtectedMode, header("\r\n") + "eleven\r\n",
     "namefit: CONTROL.DAT:11: \"eleven\" is not a number\n"},
    {"empty number lines passed over, blanks before the field", &kProtectedMode,
     header("\r\n") + "0\r\n\r\n\n\r \t\r\n  12a b \r\n", "namefit: CONTROL.DAT:16: \"12a b \" is not a number\n"},
    {"1A ends the text: nothing behind it is read", &kProtectedMode, header("\r\n") + "0\r\n12a\x1A" "34\r\n",
     "namefit: CONTROL.DAT:12: \"12a\" is not a number\n"},
    {"beyond the first buffer", &kProtectedMode, header("\r\n") + "2500\r\n" + manyEntries(2000) + "x1\r\n",
     "namefit: CONTROL.DAT:4012: \"x1\" is not a number\n"},
    {"a field that the first buffer's end cuts in two", &kProtectedMode, fieldAt(16383, "\n"),
     "namefit: CONTROL.DAT:2928: \"12x34\" is not a number\n"},
    {"a field that starts the second buffer", &kProtectedMode, fieldAt(16385, "\n"),
     "namefit: CONTROL.DAT:2930: \"12x34\" is not a number\n"},
    {"a CR LF that the first buffer's end cuts in two", &kProtectedMode, fieldAt(16386, "\r\n"),
     "namefit: CONTROL.DAT:2930: \"12x34\" is not a number\n"},
    {"too large for 32 bits", &kProtectedMode, header("\r\n") + "2147483648\r\n",
     "namefit: CONTROL.DAT:11: \"2147483648\" is out of the signed 32-bit range\n"},
    {"hexadecimal wider than 32 bits, protected mode", &kProtectedMode, header("\r\n") + "0\r\n-$FFFFFFFFF\r\n",
     "namefit: CONTROL.DAT:12: \"-$FFFFFFFFF\" is out of the signed 32-bit range\n"},
    {"the real-mode profile too", &kRealMode, header("\r\n") + "0\r\n$12G\r\n",
     "namefit-real: CONTROL.DAT:12: \"$12G\" is not a number\n"},
    {"a long line: its first 64 bytes, then ...", &kProtectedMode, header("\r\n") + std::string(100, 'n') + "\r\n",
     "namefit: CONTROL.DAT:11: \"" + std::string(64, 'n') + "\"... is not a number\n"},
    {"no UTF-8 letter cut in two", &kProtectedMode, header("\r\n") + std::string(63, 'n') + "\xC3\xA9\r\n",
     "namefit: CONTROL.DAT:11: \"" + std::string(63, 'n') + "\"... is not a number\n"},
    {"its controls shown, in a file too (C locale: ?)", &kProtectedMode,
     header("\r\n") + "x\x1B]2;T\a\x1B[2J\t\x7F\x9B" "1m\r\n",
     "namefit: CONTROL.DAT:11: \"x?]2;T??[2J???1m\" is not a number\n"},
};

TEST(Reasons, ABadNumberIsNamedByItsLineAndItsText) {
  setenv("LC_ALL", "C", 1);
  for (const BadNumberCase& c : kBadNumbers) {
    SCOPED_TRACE(c.why);
    testing_support::TempDir dir;
    putSampleInputs(dir.root);
    writeFile(dir.path("CONTROL.DAT"), c.control);
    auto result = testing_support::runProgramWithErrors(*c.program, {"CONFS.LST"}, dir.root);
    EXPECT_EQ(result.status, 106) << result.output;
    EXPECT_EQ(result.errors, c.line);
  }
  unsetenv("LC_ALL");
}

// A pipe cannot be read again: the text its buffer holds, without the line.
TEST(Reasons, ABadNumberReadFromAPipeIsNamedByItsText) {
  testing_support::TempDir dir;
  putSampleInputs(dir.root);
  writeFile(dir.path("CONTROL.TXT"), header("\r\n") + "1\r\n0\r\nmain\r\nMain Board\r\nx\r\n");
  std::string writer = "rm CONTROL.DAT && mkfifo CONTROL.DAT && { cat CONTROL.TXT > CONTROL.DAT & }";
  ASSERT_TRUE(testing_support::succeeds("cd '" + dir.root + "' && " + writer));
  auto result = testing_support::runProgramWithErrors(kProtectedMode, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(result.status, 106) << result.output;
  EXPECT_EQ(result.errors, "namefit: CONTROL.DAT: \"Main Board\" is not a number\n");
}

// On a UTF-8 terminal the text is shown as names are, its marks that would
// reorder the line too.
TEST(Reasons, ABadNumbersTextOnAUtf8Locale) {
  testing_support::TempDir dir;
  putSampleInputs(dir.root);
  writeFile(dir.path("CONTROL.DAT"), header("\r\n") + "x\x1B[2J\xE2\x80\xAE" "caf\xC3\xA9 \x82\r\n");
  setenv("LC_ALL", "C.UTF-8", 1);
  auto result = testing_support::runProgramWithErrors(kProtectedMode, {"CONFS.LST"}, dir.root);
  unsetenv("LC_ALL");
  const std::string esc = "\xE2\x86\x90", reversing = "\xCE\x93\xC3\x87\xC2\xAB";  // ESC; E2 80 AE byte by byte
  EXPECT_EQ(result.errors,
            "namefit: CONTROL.DAT:11: \"x" + esc + "[2J" + reversing + "caf\xC3\xA9 \xC3\xA9\" is not a number\n");
}

}  // namespace
