// A reason for every failure: one line on standard error in the form Linux
// tools use, the name as typed and the system's words; the console's messages
// on standard output stay as they are (the other tests hold them byte for byte).
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>

#include <string>
#include <vector>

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
    {"a name longer than the system takes", &kProtectedMode, {kTooLong}, putSampleInputs, nullptr, 99,
     "namefit: " + kTooLong.substr(0, PATH_MAX - 1) + ": File name too long\n"},
    {"CONTROL.ALT in a folder that is not there", &kProtectedMode, {"CONFS.LST", "CONTROL.DAT", "no/CONTROL.ALT"},
     putSampleInputs, nullptr, 99, "namefit: no/CONTROL.ALT: No such file or directory\n"},
    {"CONTROL.ALT as standard input, open for reading", &kProtectedMode, {"CONFS.LST", "CONTROL.DAT", "/dev/stdin"},
     putSampleInputs, nullptr, 99, "namefit: /dev/stdin: Bad file descriptor\n"},
    {"CONTROL.ALT on a full device", &kProtectedMode, {"CONFS.LST", "CONTROL.DAT", "/dev/full"}, putSampleInputs,
     nullptr, 28, "namefit: /dev/full: No space left on device\n"},
    {"a number line holding a name", &kProtectedMode, {"CONFS.LST"}, badNumber, nullptr, 106,
     "namefit: CONTROL.DAT: a number line holds no signed 32-bit integer\n"},
    {"CONTROL.DAT ending inside its conferences", &kProtectedMode, {"CONFS.LST"}, endsEarly, nullptr, 100,
     "namefit: CONTROL.DAT: ends before the last conference its count announces\n"},
    {"the real-mode heap full while the list loads", &kRealMode, {"CONFS.LST"}, fortyByteLines, nullptr, 1,
     "namefit-real: CONFS.LST: Cannot allocate memory\n"},
    {"no room for the heap at all", &kProtectedMode, {"CONFS.LST"}, putSampleInputs, noHeapRoom, 203,
     "namefit: Cannot allocate memory\n"},
    {"success says nothing", &kProtectedMode, {"CONFS.LST"}, putSampleInputs, nullptr, 0, ""},
    {"the usage screen is no failure", &kProtectedMode, {}, putSampleInputs, nullptr, 1, ""},
    {"nor is --help", &kProtectedMode, {"-h"}, putSampleInputs, nullptr, 0, ""},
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

// Standard output on a full device: the console's own failure is named so.
TEST(Reasons, AConsoleThatCannotBeWrittenIsStandardOutput) {
  testing_support::TempDir dir;
  putSampleInputs(dir.root);
  pid_t pid = testing_support::startProgram(kProtectedMode, {"CONFS.LST"}, dir.root, "/dev/full", nullptr,
                                            dir.path("errors"));
  EXPECT_EQ(testing_support::waitForExit(pid), 28);
  EXPECT_EQ(readFile(dir.path("errors")), "namefit: standard output: No space left on device\n");
}

}  // namespace
