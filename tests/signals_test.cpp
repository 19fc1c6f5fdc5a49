// Signals at every moment: whatever ends a run leaves the former CONTROL.ALT and
// no stray file, the status tells the truth, and Ctrl-C costs no system call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "converter/run_sequence.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "tests/test_support.h"
#include "textio/console.h"
#include "textio/line_output.h"
#include "textio/run.h"

namespace {

using testing_support::listDirectory;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::shellOutput;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::kFormer;
using testing_support::kProtectedMode;
using testing_support::kRealMode;
const platform::Profile* const kProfiles[] = {&platform::kRealModeProfile, &platform::kProtectedModeProfile};

const std::string kDescriptions = "MAIN  Main board\r\n";

// A CONTROL.DAT of `entries` conferences.
std::string controlWith(int entries) {
  std::string all;
  for (int i = 1; i <= 10; ++i) all += "A" + std::to_string(i) + "\r\n";
  all += std::to_string(entries - 1) + "\r\n";
  for (int i = 0; i < entries; ++i) all += std::to_string(i) + "\r\nmain\r\n";
  return all + "T\r\n";
}

class Signals : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    writeFile(dir.path("CONFS.LST"), kDescriptions);
    writeFile(dir.path("CONTROL.ALT"), kFormer);
  }

  // Lets the program run until its temporary file exists.
  pid_t startUntilReplacing(const std::vector<std::string>& arguments, void (*prepare)()) {
    pid_t pid = testing_support::startProgram(GetParam(), arguments, dir.root, dir.path("console"), prepare);
    for (int i = 0; i < 2000 && !testing_support::isReplacing(pid, dir.root); ++i) usleep(1000);
    EXPECT_TRUE(testing_support::isReplacing(pid, dir.root));
    return pid;
  }

  void expectFormerKept() {
    EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
    EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.ALT console");
  }

  TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(BothProfiles, Signals, ::testing::Values(kRealMode, kProtectedMode),
                         [](const auto& info) { return info.index == 0 ? "RealMode" : "ProtectedMode"; });

void withoutCoreFiles() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// CONTROL.DAT is /dev/zero: its first line never ends, so the run waits with
// its temporary file made. The console is a file: its buffer (more than the
// banner's first 128 bytes) is written before the process dies.
TEST_P(Signals, AnyOtherEndingSignalRemovesTheTemporaryFileAndEndsByThatSignal) {
  const std::string console = testing_support::kBanner + " \xFE Loading CONFS.LST ...\r\n \xFE Loading /dev/zero ...\r\n"
                              " \xFE Creating CONTROL.ALT ...";
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGRTMIN + 3}) {
    SCOPED_TRACE(signal);
    pid_t pid = startUntilReplacing({"CONFS.LST", "/dev/zero"}, withoutCoreFiles);
    kill(pid, signal);
    EXPECT_EQ(testing_support::waitForExit(pid), -signal);
    EXPECT_EQ(readFile(dir.path("console")), console);
    expectFormerKept();
  }
}

// `timeout` sends SIGTERM to the program and then to its process group: the
// same signal twice, the second while the first empties the console. To a
// file, every message still comes out.
TEST_P(Signals, UnderTimeoutTheConsoleToAFileIsWrittenWhole) {
  const std::string console = testing_support::kBanner + " \xFE Loading CONFS.LST ...\r\n" +
                              " \xFE Loading /dev/zero ...\r\n \xFE Creating CONTROL.ALT ...";
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    pid_t pid = startUntilReplacing({"CONFS.LST", "/dev/zero"}, [] { setpgid(0, 0); });
    kill(pid, SIGTERM);   // as timeout does: the program,
    kill(-pid, SIGTERM);  // then its process group
    EXPECT_EQ(testing_support::waitForExit(pid), -SIGTERM);
    EXPECT_EQ(readFile(dir.path("console")), console);
    expectFormerKept();
  }
  std::string underTimeout = "cd '" + dir.root + "' && timeout 0.5 '" + GetParam() + "' CONFS.LST /dev/zero > console";
  int raw = std::system(underTimeout.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 124) << "timeout itself: the program ended by SIGTERM";
  EXPECT_EQ(readFile(dir.path("console")).substr(0, testing_support::kBanner.size()), testing_support::kBanner);
}

// ---- A console that waits on a reader: a pipe of one 4,096-byte page,
// `filler` bytes already in it, that the test reads only when a case says.

struct Pipe {
  explicit Pipe(size_t filler) {
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    std::string bytes(filler, 'f');
    made = write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  ~Pipe() {
    for (int end : ends)
      if (end >= 0) close(end);
  }
  std::string writeEnd() const { return "/dev/fd/" + std::to_string(ends[1]); }
  void closeWriteEnd() {
    close(ends[1]);
    ends[1] = -1;
  }
  std::string readAll() {
    std::string all;
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<size_t>(got));
    return all;
  }
  int ends[2] = {-1, -1};
  bool made = false;
};

// The exit status, or a failure once five seconds have passed: no signal may
// leave the run waiting on its reader.
int statusWithin5Seconds(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ADD_FAILURE() << "still waiting on the console 5 s after the signal";
  return -SIGKILL;
}

bool waitsInAConsoleWrite(pid_t pid) {  // a write (system call 1) on standard output
  return readFile("/proc/" + std::to_string(pid) + "/syscall").rfind("1 0x1 ", 0) == 0;
}

struct StalledCase {
  const char* why;
  int signal;
  bool twice;           ///< sent again 20 ms later
  bool inAConsoleWrite; ///< it comes while a dot's write waits (else while CONTROL.DAT, /dev/zero, is read)
  bool readerComesBack; ///< the test reads the pipe 100 ms after the signal (else only once the run is over)
  int status;
};

const StalledCase kStalled[] = {
    {"one SIGTERM while a dot's write waits: it ends by it, the rest dropped", SIGTERM, false, true, false, -SIGTERM},
    {"Ctrl-C in the same wait: 255", SIGINT, false, true, false, 255},
    {"SIGTERM twice: the repeat ends it at once, as before", SIGTERM, true, true, false, -SIGTERM},
    {"SIGHUP while CONTROL.DAT is read: the console's rest cannot go out", SIGHUP, false, false, false, -SIGHUP},
    {"Ctrl-C there: 255, the rest dropped", SIGINT, false, false, false, 255},
    {"SIGTERM there, a reader that comes back in time: every message out", SIGTERM, false, false, true, -SIGTERM},
};

TEST_P(Signals, AConsoleWaitingOnAReaderNeverHoldsTheEndUp) {
  const std::string console = testing_support::kBanner + " \xFE Loading CONFS.LST ...\r\n" +
                              " \xFE Loading /dev/zero ...\r\n \xFE Creating CONTROL.ALT ...";
  writeFile(dir.path("CONTROL.DAT"), controlWith(5000));  // its dots fill the page
  for (const StalledCase& c : kStalled) {
    SCOPED_TRACE(c.why);
    writeFile(dir.path("CONTROL.ALT"), kFormer);
    // Reading /dev/zero, the console has written the banner's first 128
    // bytes; the page has no room for the rest.
    size_t filler = c.inAConsoleWrite ? 0 : 4096 - 150;
    Pipe pipe(filler);
    ASSERT_TRUE(pipe.made);
    std::vector<std::string> arguments = {"CONFS.LST"};
    if (!c.inAConsoleWrite) arguments.push_back("/dev/zero");
    pid_t pid = testing_support::startProgram(GetParam(), arguments, dir.root, pipe.writeEnd());
    pipe.closeWriteEnd();
    for (int i = 0; i < 1000 && !(testing_support::isReplacing(pid, dir.root) &&
                                  (!c.inAConsoleWrite || waitsInAConsoleWrite(pid)));
         ++i)
      usleep(5000);
    ASSERT_TRUE(testing_support::isReplacing(pid, dir.root));
    kill(pid, c.signal);
    if (c.twice) {
      usleep(20000);
      kill(pid, c.signal);
    }
    std::string read;
    if (c.readerComesBack) {
      usleep(100000);
      read = pipe.readAll();
    }
    EXPECT_EQ(statusWithin5Seconds(pid), c.status);
    read += pipe.readAll();
    if (!c.inAConsoleWrite) {
      EXPECT_EQ(read, std::string(filler, 'f') + console.substr(0, c.readerComesBack ? std::string::npos : 128));
    }
    EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
    EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

// The reason line of a failed run waits on standard error's reader: the
// signal ends that wait too.
TEST_P(Signals, AReasonLineWaitingOnAReaderNeverHoldsTheEndUp) {
  Pipe pipe(4096);
  ASSERT_TRUE(pipe.made);
  pid_t pid = testing_support::startProgram(GetParam(), {"NOPE.LST"}, dir.root, dir.path("console"), nullptr,
                                            pipe.writeEnd());
  pipe.closeWriteEnd();
  std::string syscall = "/proc/" + std::to_string(pid) + "/syscall";
  for (int i = 0; i < 1000 && readFile(syscall).rfind("1 0x2 ", 0) != 0; ++i) usleep(5000);
  ASSERT_EQ(readFile(syscall).rfind("1 0x2 ", 0), 0u) << "it waits in a write on standard error";
  kill(pid, SIGTERM);
  EXPECT_EQ(statusWithin5Seconds(pid), -SIGTERM);
  EXPECT_EQ(pipe.readAll(), std::string(4096, 'f'));
}

// `namefit ... &` in a script starts with SIGINT ignored, nohup with SIGHUP.
TEST_P(Signals, ASignalIgnoredByTheCallerStaysIgnored) {
  static int ignored;
  for (int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    ignored = signal;
    pid_t pid = startUntilReplacing({"CONFS.LST", "/dev/zero"}, [] { ::signal(ignored, SIG_IGN); });
    kill(pid, signal);
    usleep(50000);
    kill(pid, SIGTERM);
    EXPECT_EQ(testing_support::waitForExit(pid), -SIGTERM) << "the ignored signal did not end it";
    expectFormerKept();
  }
}

// SIGKILL cannot be caught: the temporary file has no name, so it goes with
// the process. Killed at 50 random moments of a long run, the program leaves
// the former CONTROL.ALT or, once it is in place, the new one, and nothing
// else, but in the instant between linking the whole new file beside the
// former and renaming it over it (Linux cannot link over a name): a kill
// there leaves that whole file as .namefit-XXXXXX, which a run now and then
// hits. (Where the file system cannot make a file without a name, FAT through
// FUSE, a .namefit-XXXXXX can stay: not tried here.)
TEST_P(Signals, ASigkillAtAnyMomentLeavesNoFile) {
  std::string list;
  for (int i = 0; i < 500; ++i) list += "L" + std::to_string(100000 + i) + "  line " + std::to_string(i) + "\r\n";
  writeFile(dir.path("CONFS.LST"), list);  // no name matches: each looks at all 500 lines
  writeFile(dir.path("CONTROL.DAT"), controlWith(100000));
  auto finished = testing_support::runProgram(GetParam(), {"CONFS.LST"}, dir.root);
  ASSERT_EQ(finished.status, 0);
  const std::string converted = readFile(dir.path("CONTROL.ALT"));

  timespec start, end;
  writeFile(dir.path("CONTROL.ALT"), kFormer);
  clock_gettime(CLOCK_MONOTONIC, &start);
  testing_support::waitForExit(testing_support::startProgram(GetParam(), {"CONFS.LST"}, dir.root, "/dev/null"));
  clock_gettime(CLOCK_MONOTONIC, &end);
  long runMicroseconds = (end.tv_sec - start.tv_sec) * 1000000 + (end.tv_nsec - start.tv_nsec) / 1000;

  unsigned seed = static_cast<unsigned>(start.tv_nsec);
  SCOPED_TRACE("seed " + std::to_string(seed) + ", a run of " + std::to_string(runMicroseconds) + " us");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, runMicroseconds);
  int formerKept = 0, newInPlace = 0, caughtBetween = 0;
  const std::string leftAlone = "CONFS.LST CONTROL.ALT CONTROL.DAT console";
  for (int kill = 0; kill < 50; ++kill) {
    writeFile(dir.path("CONTROL.ALT"), kFormer);
    pid_t pid = testing_support::startProgram(GetParam(), {"CONFS.LST"}, dir.root, dir.path("console"));
    usleep(static_cast<useconds_t>(moment(random)));
    ::kill(pid, SIGKILL);
    testing_support::waitForExit(pid);
    std::string now = readFile(dir.path("CONTROL.ALT"));
    EXPECT_TRUE(now == kFormer || now == converted) << "kill " << kill << ": " << now.size() << " bytes";
    (now == kFormer ? formerKept : newInPlace)++;
    std::string listed = listDirectory(dir.root);
    if (listed != leftAlone && now == kFormer && listed.rfind(".namefit-", 0) == 0 &&
        listed.substr(listed.find(' ') + 1) == leftAlone) {
      std::string temporary = dir.path(listed.substr(0, listed.find(' ')));
      EXPECT_EQ(readFile(temporary), converted) << "kill " << kill << ": only a whole file is ever linked";
      std::remove(temporary.c_str());
      ++caughtBetween;
      continue;
    }
    EXPECT_EQ(listed, leftAlone) << "kill " << kill;
  }
  std::cout << "50 kills: " << formerKept << " left the former CONTROL.ALT, " << newInPlace << " the new one, "
            << caughtBetween << " came between the link and the rename\n";
  EXPECT_LE(caughtBetween, 2) << "the link and the rename are no longer next to each other";
}

rlim_t fileSizeLimit;

// The write that would pass the limit fails with EFBIG: a full disk, 101.
TEST_P(Signals, AFileSizeLimitIsAFullDisk) {
  writeFile(dir.path("CONTROL.DAT"), controlWith(3000));
  fileSizeLimit = 16385;  // the second buffer of CONTROL.ALT starts right at it
  auto prepare = [] {
    struct rlimit limit = {fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  auto result = testing_support::runProgram(GetParam(), {"CONFS.LST"}, dir.root, prepare);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
  EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.ALT CONTROL.DAT");

  fileSizeLimit = 100;  // now the console's file fills first
  result = testing_support::runProgram(GetParam(), {"CONFS.LST"}, dir.root, prepare);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.output.size(), 100u);
  EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
}

bool straceRuns() { return testing_support::succeeds("strace -o /dev/null true"); }

// Real system calls counted by strace: with the console on a device, every
// progress dot is one write and nothing else.
int systemCallsOf(const std::string& program, const std::string& directory, int entries) {
  writeFile(directory + "/CONTROL.DAT", controlWith(entries));
  std::string command = "cd '" + directory + "' && strace -f -c -o counts '" + program +
                        "' CONFS.LST >/dev/null 2>&1; tail -n 1 counts";
  std::string last = shellOutput(command);
  // "100.00 0.023078 7 3148 3 total": the calls follow the microseconds per call.
  long microsPerCall = 0, calls = 0;
  if (sscanf(last.c_str(), "%*f %*f %ld %ld", &microsPerCall, &calls) != 2) return -1;
  return static_cast<int>(calls);
}

TEST_P(Signals, EachProgressDotIsOneSystemCall) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot run here";
  int fewer = systemCallsOf(GetParam(), dir.root, 1000);
  int more = systemCallsOf(GetParam(), dir.root, 2000);
  ASSERT_GT(fewer, 0);
  // 1000 more entries: 1000 dots, and a few more buffers of CONTROL.DAT and CONTROL.ALT.
  EXPECT_GE(more - fewer, 1000);
  EXPECT_LE(more - fewer, 1010);
}

struct MomentCase {
  const char* why;
  const char* call;     ///< the system call strace watches
  const char* pattern;  ///< the first of its calls whose trace line holds this is the moment ("a|b": either)
  int signal;           ///< delivered as that call returns
  int status;
  bool replaced;
};

// The program itself, with a signal at one exact moment of its run: strace
// delivers it as the chosen system call returns.
const MomentCase kMoments[] = {
    {"Ctrl-C as the console's device query returns", "fstat,newfstatat", "(1, ", SIGINT, -SIGINT, false},
    {"Ctrl-C as the temporary file is made", "openat", "O_TMPFILE|.namefit-", SIGINT, 255, false},
    {"SIGTERM as the temporary file is made", "openat", "O_TMPFILE|.namefit-", SIGTERM, -SIGTERM, false},
    {"Ctrl-C as the new file is flushed", "fsync", "fsync(", SIGINT, 255, false},
    {"Ctrl-C as the rename returns", "rename,renameat,renameat2", "CONTROL.ALT", SIGINT, 0, true},
    // Last: where O_TMPFILE is refused it ends the test with a skip.
    {"SIGTERM as the nameless file is linked in place", "linkat", "linkat(", SIGTERM, -SIGTERM, true},
};

TEST_P(Signals, ASignalAtAnExactMomentOfARealRun) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot run here";
  writeFile(dir.path("CONTROL.DAT"), controlWith(2));
  std::string run = "cd '" + dir.root + "' && strace -o trace -e trace=";
  std::string program = " '" + GetParam() + "' CONFS.LST >/dev/null 2>&1";
  for (const MomentCase& c : kMoments) {
    SCOPED_TRACE(c.why);
    std::string lines = shellOutput(run + c.call + program + "; cat trace; rm -f trace");
    size_t at = std::string::npos;
    std::istringstream alternatives(c.pattern);
    for (std::string p; at == std::string::npos && std::getline(alternatives, p, '|');) at = lines.find(p);
    if (at == std::string::npos && std::string(c.call) == "linkat")
      GTEST_SKIP() << "no nameless temporary file here (O_TMPFILE refused): the link row is not tried";
    ASSERT_NE(at, std::string::npos) << lines;
    writeFile(dir.path("CONTROL.ALT"), kFormer);
    long moment = 1 + std::count(lines.begin(), lines.begin() + static_cast<long>(at), '\n');
    std::string inject = std::string(c.call) + " -e inject=" + c.call + ":signal=" + std::to_string(c.signal) +
                         ":when=" + std::to_string(moment);
    int raw = std::system((run + inject + program + "; s=$?; rm -f trace; exit $s").c_str());
    int status = WEXITSTATUS(raw);
    EXPECT_EQ(status > 128 && c.status < 0 ? 128 - status : status, c.status);
    EXPECT_EQ(readFile(dir.path("CONTROL.ALT")) != kFormer, c.replaced);
    EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

// ---- In a child that runs the text layer with chosen system calls.

const platform::Profile* chosenProfile;
std::string scratchRoot;
int chosenSignal;

void startWith(std::vector<std::string> arguments) {
  static std::vector<std::string> kept;
  static std::vector<char*> argv;
  kept = arguments;
  kept.insert(kept.begin(), "namefit");
  argv.clear();
  for (std::string& a : kept) argv.push_back(a.data());
  platform::selectProfile(*chosenProfile);
  platform::posix::takeArguments(static_cast<int>(argv.size()), argv.data());
  textio::startRun();
}

TEST(Interrupt, AtStartUpItNeverMeetsAHalfMadeConsole) {
  for (const platform::Profile* profile : kProfiles) {
    chosenProfile = profile;
    auto result = runInChild([] {
      platform::posix::systemCalls.fstat = [](int fd, struct stat* status) {
        raise(SIGINT);
        return ::fstat(fd, status);
      };
      startWith({"x"});
      textio::stopRun(7);
    });
    EXPECT_EQ(result.status, -SIGINT) << "before the handler is armed, Ctrl-C ends the process as usual";
  }
}

// The signal comes the moment the temporary file exists: it is taken only once
// the file is known, so it is removed.
TEST(Interrupt, WhileTheTemporaryFileIsMadeItIsStillRemoved) {
  TempDir dir;
  scratchRoot = dir.root;
  for (const platform::Profile* profile : kProfiles) {
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(signal);
      chosenProfile = profile;
      chosenSignal = signal;
      writeFile(dir.path("CONTROL.ALT"), kFormer);
      auto result = runInChild([] {
        startWith({"x"});
        platform::posix::systemCalls.openat = [](int folder, const char* path, int flags, mode_t mode) {
          int fd = ::openat(folder, path, flags, mode);
          if ((flags & O_EXCL) || (flags & O_TMPFILE) == O_TMPFILE) raise(chosenSignal);
          return fd;
        };
        static uint8_t buffer[64];
        static textio::LineFile output;
        std::string target = scratchRoot + "/CONTROL.ALT";
        textio::bindFile(output, testing_support::viewOf(target), buffer, sizeof buffer);
        textio::openForWriting(output);
        textio::writeText(output, textio::text("new"));
        textio::closeFile(output);
        textio::stopRun(7);
      });
      EXPECT_EQ(result.status, signal == SIGINT ? 255 : -signal);
      EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
      EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
    }
  }
}

int consoleWrites;

// The repeat comes in the very write that empties the console.
TEST(Interrupt, ARepeatedSignalDoesNotCutTheConsolesFlushToAFile) {
  for (const platform::Profile* profile : kProfiles) {
    chosenProfile = profile;
    auto result = runInChild([] {
      startWith({"x"});
      consoleWrites = 0;
      platform::posix::systemCalls.write = [](int fd, const void* bytes, size_t count) {
        if (fd == 1 && ++consoleWrites == 2) raise(SIGTERM);
        return ::write(fd, bytes, count);
      };
      textio::writeText(textio::Console, testing_support::viewOf(std::string(200, 'm')));  // 128 go out now
      textio::endWrite(textio::Console);
      raise(SIGTERM);                  // noted: no call is under way
      platform::isCharacterDevice(1);  // taken here: the other 72 bytes go out, and the repeat comes
      textio::stopRun(7);
    });
    EXPECT_EQ(result.status, -SIGTERM);
    EXPECT_EQ(result.output, std::string(200, 'm'));
  }
}

struct CommitCase {
  const char* why;
  int fsyncAt;     ///< the fsync call (from 1) that Ctrl-C comes in, 0 for none
  bool inRename;   ///< Ctrl-C comes in the rename
  int status;
  bool replaced;
};

const CommitCase kCommitCases[] = {
    {"in the flush of the new file: not yet committed", 1, false, 255, false},
    {"in the rename: the commit point", 0, true, 0, true},
    {"in the flush of the directory after it", 2, false, 0, true},
};
const CommitCase* currentCommit;
int fsyncCalls;

// The rename puts the new CONTROL.ALT in place: from then on Ctrl-C changes
// nothing, and the run ends with 0 as the file says.
TEST(Interrupt, FromTheRenameOnTheRunEndsAsTheFileSays) {
  TempDir dir;
  scratchRoot = dir.root;
  writeFile(dir.path("CONFS.LST"), kDescriptions);
  writeFile(dir.path("CONTROL.DAT"), controlWith(2));
  for (const platform::Profile* profile : kProfiles) {
    for (const CommitCase& c : kCommitCases) {
      SCOPED_TRACE(c.why);
      chosenProfile = profile;
      currentCommit = &c;
      writeFile(dir.path("CONTROL.ALT"), kFormer);
      auto result = runInChild([] {
        startWith({scratchRoot + "/CONFS.LST", scratchRoot + "/CONTROL.DAT", scratchRoot + "/CONTROL.ALT"});
        fsyncCalls = 0;
        platform::posix::systemCalls.fsync = [](int fd) {
          if (++fsyncCalls == currentCommit->fsyncAt) raise(SIGINT);
          return ::fsync(fd);
        };
        platform::posix::systemCalls.renameat = [](int fromFolder, const char* from, int toFolder, const char* to) {
          if (currentCommit->inRename) raise(SIGINT);
          return ::renameat(fromFolder, from, toFolder, to);
        };
        converter::runConverter();
      });
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(readFile(dir.path("CONTROL.ALT")) != kFormer, c.replaced);
      EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.ALT CONTROL.DAT");
    }
  }
}

// Ctrl-C that came between two calls waits for the next one, and is taken
// before that one can wait for ever.
TEST(Interrupt, APendingInterruptIsTakenBeforeABlockingRead) {
  for (const platform::Profile* profile : kProfiles) {
    chosenProfile = profile;
    auto result = runInChild([] {
      startWith({"x"});
      int ends[2];
      if (pipe(ends) != 0) return;
      alarm(5);  // a read that waits for ever would end here
      raise(SIGINT);
      uint8_t byte;
      uint16_t delivered;
      platform::readBlock(static_cast<platform::Handle>(ends[0]), &byte, 1, delivered);
    });
    EXPECT_EQ(result.status, 255);
  }
}

}  // namespace
