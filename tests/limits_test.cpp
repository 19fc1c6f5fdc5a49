// Limits on the process's memory (ulimit -v, -d): the program either has what
// it needs or says so as its own run-time error 203; it is never killed by a
// signal, before main or after, where a program that does nothing starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::kBanner;
using testing_support::kFormer;
using testing_support::kProtectedMode;
using testing_support::kRealMode;
using testing_support::readFile;

struct LimitCase {
  const char* why;
  const std::string* program;
  int resource;
  rlim_t bytes;
  int arguments;  ///< names beyond the three
  int status;     ///< 203: refused, with the report after the banner
};

const LimitCase kLimits[] = {
    {"ulimit -v 10 MB: no room for the 16 MiB heap", &kProtectedMode, RLIMIT_AS, 10000000, 0, 203},
    {"ulimit -d 1 MB: no room for the 16 MiB heap", &kProtectedMode, RLIMIT_DATA, 1000000, 0, 203},
    {"ulimit -v 30 MB: room enough", &kProtectedMode, RLIMIT_AS, 30000000, 0, 0},
    {"ulimit -v 10 MB: the real-mode heap fits", &kRealMode, RLIMIT_AS, 10000000, 0, 0},
    {"ulimit -d 1 MB: the real-mode heap fits", &kRealMode, RLIMIT_DATA, 1000000, 0, 0},
    {"ulimit -d 1 MB and 100000 arguments: taking them needs no memory", &kRealMode, RLIMIT_DATA, 1000000, 100000, 0},
};
const LimitCase* current;

void limitMemory() {
  struct rlimit limit = {current->bytes, current->bytes};
  setrlimit(current->resource, &limit);
}

TEST(MemoryLimits, AreTheProgramsOwnReportNeverASignal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the memory limits: AddressSanitizer reserves its shadow memory beyond any such limit";
#endif
  testing_support::TempDir dir;
  const std::string converted = readFile(testing_support::kSourceDir + "/tests/sample_CONTROL.ALT");
  for (const LimitCase& c : kLimits) {
    SCOPED_TRACE(c.why);
    current = &c;
    testing_support::putSamplePacket(dir.root);
    std::vector<std::string> arguments = {"CONFS.LST", "CONTROL.DAT", "CONTROL.ALT"};
    arguments.resize(arguments.size() + static_cast<size_t>(c.arguments), "x");
    auto result = testing_support::runProgram(*c.program, arguments, dir.root, limitMemory);
    EXPECT_EQ(result.status, c.status) << result.output;
    if (c.status == 203) {
      EXPECT_EQ(result.output.substr(0, kBanner.size() + 26), kBanner + "Runtime error 203 at 0001:");
      EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
    } else {
      EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), converted);
    }
  }
}

rlim_t dataLimit;

void limitData() {
  struct rlimit limit = {dataLimit, dataLimit};
  setrlimit(RLIMIT_DATA, &limit);
}

// prlimit --data of 100 to 300 KB. From the lowest limit at which a program
// that does nothing starts (/bin/true), and a page more for the programs' own
// data (where their image falls on the pages moves as the code grows), both
// start and report that the heap cannot be had; below, only the loader may
// refuse them (127, or SIGSEGV in the exec), with nothing of a run printed.
// What they take beyond the heap (buffers for attributes, the line on
// standard error) is taken when needed, not mapped with the image.
TEST(MemoryLimits, WhereverAProgramStartsBothReportTheirHeap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the memory limits: AddressSanitizer reserves its shadow memory beyond any such limit";
#endif
  const std::string kNothing = "/bin/true";
  if (access(kNothing.c_str(), X_OK) != 0) GTEST_SKIP() << "the data limits: no /bin/true to start beside them";
  constexpr rlim_t kOwnPage = 4 << 10;
  testing_support::TempDir dir;
  testing_support::putSamplePacket(dir.root);
  rlim_t firstStart = 0;
  for (dataLimit = 100 << 10; dataLimit <= 300 << 10; dataLimit += 4 << 10) {
    if (firstStart == 0 && testing_support::runProgram(kNothing, {}, dir.root, limitData).status == 0)
      firstStart = dataLimit;
    bool mustStart = firstStart != 0 && dataLimit >= firstStart + kOwnPage;
    for (const std::string* program : {&kProtectedMode, &kRealMode}) {
      SCOPED_TRACE(*program + " with " + std::to_string(dataLimit >> 10) + " KB of data");
      auto result = testing_support::runProgramWithErrors(*program, {"CONFS.LST"}, dir.root, limitData);
      EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
      if (!mustStart && (result.status == 127 || result.status == -SIGSEGV)) {
        EXPECT_EQ(result.output, "") << "refused before the program ran";
        continue;
      }
      std::string location = program == &kProtectedMode ? "0001:" : "0000:";
      std::string name = program == &kProtectedMode ? "namefit" : "namefit-real";
      EXPECT_EQ(result.status, 203);
      EXPECT_EQ(result.output.substr(0, kBanner.size() + 26), kBanner + "Runtime error 203 at " + location);
      EXPECT_EQ(result.errors, name + ": Cannot allocate memory\n");
    }
  }
  EXPECT_NE(firstStart, 0u) << "no limit of 100 to 300 KB let a program start here";
}

}  // namespace
