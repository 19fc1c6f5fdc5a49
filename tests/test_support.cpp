// Test helpers.
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "converter/name_matching.h"
#include "platform/heap.h"
#include "platform/index_memory.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "platform/run_seed.h"
#include "textio/console.h"
#include "textio/io_status.h"

namespace testing_support {

// mkdtemp fills in the X's in place and creates the directory for the owner alone, so the pattern
// has to be a writable array. root copies the result before the array goes out of scope.
TempDir::TempDir() {
  char pattern[] = "/tmp/namefit-test-XXXXXX";
  root = mkdtemp(pattern);
}

TempDir::~TempDir() { std::system(("rm -rf '" + root + "'").c_str()); }

void writeFile(const std::string& path, const std::string& bytes) {
  // Opening truncates, so a file already there is replaced whole. The stream closes on return, so
  // a program started next sees every byte.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string; where that difference matters, ask
// fileExists as well.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

mode_t modeOf(const std::string& path) {
  struct stat status;
  stat(path.c_str(), &status);
  // The mask drops the file type and keeps the set-ID and sticky bits: a regular file's 0100644
  // gives 0644.
  return status.st_mode & 07777;
}

void putSampleInputs(const std::string& folder) {
  writeFile(folder + "/CONFS.LST", readFile(kSourceDir + "/examples/CONFS.LST"));
  writeFile(folder + "/CONTROL.DAT", readFile(kSourceDir + "/examples/CONTROL.DAT"));
}

void putSamplePacket(const std::string& folder) {
  putSampleInputs(folder);
  writeFile(folder + "/CONTROL.ALT", kFormer);
}

bool succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The shell only looks the name up; the command itself is not run.
bool haveCommand(const std::string& name) { return succeeds("command -v " + name); }

std::string shellOutput(const std::string& command) {
  std::string all;
  FILE* pipe = popen(command.c_str(), "r");
  char chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) all.append(chunk, got);
  pclose(pipe);
  return all;
}

std::string listDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting is what lets a test compare the result with a fixed
  // string: entries b and a give "a b". A directory that cannot be opened gives "", as an empty
  // one does.
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : " ") + n;
  return all;
}

namespace {

// Forks; the child (given 0) has its standard output on `outputPath`.
// The output is opened before the fork, so that it exists once the child does,
// however soon the child is killed.
pid_t forkWithOutput(const std::string& outputPath) {
  // Text still buffered in stdio would be copied into the child by the fork and could come out
  // twice.
  fflush(nullptr);
  int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t pid = fork();
  if (pid == 0) dup2(fd, 1);  // standard output does not keep O_CLOEXEC
  // Runs in both processes; the child keeps the file open through descriptor 1.
  if (fd >= 0) close(fd);
  return pid;
}

}  // namespace

// Exit status 99 gives 99, death by SIGKILL gives -9. This reaps the child, so call it once for
// each pid.
int waitForExit(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

bool isReplacing(pid_t pid, const std::string& folder) {
  // The listing finds a named temporary file whichever process made it; only the search below is
  // tied to `pid`.
  if (listDirectory(folder).find(".namefit-") != std::string::npos) return true;
  std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(descriptors.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    char link[4096];
    // readlink adds no terminator, so the string is built from the length. Entries that are not
    // links, such as . and .., fail here and are skipped.
    ssize_t length = readlink((descriptors + "/" + e->d_name).c_str(), link, sizeof link - 1);
    if (length <= 0) continue;
    std::string target(link, static_cast<size_t>(length));
    // rfind from position 0 tests the prefix only, and the added slash keeps /tmp/a from matching
    // /tmp/ab. The kernel reports absolute paths, so `folder` must be one too.
    if (target.rfind(folder + "/", 0) == 0 && target.find(" (deleted)") != std::string::npos) found = true;
  }
  closedir(d);
  return found;
}

ChildResult runInChild(void (*body)()) {
  TempDir scratch;
  std::string outputPath = scratch.path("stdout");
  pid_t pid = forkWithOutput(outputPath);
  if (pid == 0) {
    body();
    // _exit runs no destructors, so the child does not remove the scratch directory the parent has
    // yet to read.
    _exit(250);
  }
  int status = waitForExit(pid);
  return {status, readFile(outputPath)};
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory, const std::string& outputPath, void (*prepare)(),
                   const std::string& errorsPath) {
  pid_t pid = forkWithOutput(outputPath);
  if (pid == 0) {
    if (!errorsPath.empty()) {
      // Opened before the chdir, so a relative path counts from the caller's directory, as
      // `outputPath` does.
      int fd = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      close(fd);
    }
    // 251, 252 and 253 mark a child that failed at chdir, at execv or in becomeTheSecondUser,
    // before the program ran.
    if (chdir(directory.c_str()) != 0) _exit(251);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (prepare) prepare();  // last: it may limit what the child can allocate
    execv(program.c_str(), argv.data());
    _exit(252);
  }
  return pid;
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, void (*prepare)()) {
  ChildErrors result = runProgramWithErrors(program, arguments, directory, prepare);
  return {result.status, result.output};
}

ChildErrors runProgramWithErrors(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& directory, void (*prepare)()) {
  TempDir scratch;
  // Wait first, read after: the files are complete only once the program has ended.
  int status = waitForExit(
      startProgram(program, arguments, directory, scratch.path("stdout"), prepare, scratch.path("stderr")));
  return {status, readFile(scratch.path("stdout")), readFile(scratch.path("stderr"))};
}

namespace {
// `prepare` is a plain function pointer and can carry no data, so the user reaches
// becomeTheSecondUser through this pointer, which the fork copies into the child.
const SecondUser* secondUser = nullptr;
}  // namespace

SecondUser::SecondUser() {
  // Leaving here keeps both names empty, so the destructor has nothing to delete.
  if (geteuid() != 0 || !haveCommand("useradd") || !haveCommand("groupadd")) return;
  std::string tag = std::to_string(getpid());
  name = "nftuser" + tag;
  group = "nftgroup" + tag;
  // useradd refuses while another holds the lock on /etc/passwd: try again.
  for (int attempt = 0; attempt < 20 && !made; ++attempt) {
    // The group may remain from an attempt whose useradd failed; groupadd would refuse it the
    // second time, so it is looked up first.
    made = (getgrnam(group.c_str()) || succeeds("groupadd " + group)) &&
           succeeds("useradd -M -N -s /bin/false -G " + group + " " + name);
    if (!made) usleep(100000);
  }
  if (!made) return;
  const passwd* account = getpwnam(name.c_str());
  // The `::` is needed because the member `group` hides the system's struct of that name.
  const ::group* extra = getgrnam(group.c_str());
  made = account && extra;
  if (!made) return;
  uid = account->pw_uid;
  primaryGroup = account->pw_gid;
  extraGroup = extra->gr_gid;
  secondUser = this;
}

// Goes by the names, not by `made`, so a group left by a failed attempt is removed too.
SecondUser::~SecondUser() {
  if (!name.empty()) succeeds("userdel " + name);
  if (!group.empty()) succeeds("groupdel " + group);
  if (secondUser == this) secondUser = nullptr;
}

// In the child, just before the program starts.
void becomeTheSecondUser() {
  // The order matters: setuid gives up root, and without root the groups could no longer be set.
  if (!secondUser || initgroups(secondUser->name.c_str(), secondUser->primaryGroup) != 0 ||
      setgid(secondUser->primaryGroup) != 0 || setuid(secondUser->uid) != 0)
    _exit(253);
}

std::string programForTheSecondUser(const TempDir& dir) {
  std::string copy = dir.path("namefit");
  succeeds("cp '" + kProtectedMode + "' '" + copy + "'");
  // Set explicitly, because the umask may have taken permissions from the copy.
  chmod(copy.c_str(), 0755);
  return copy;
}

void TextLayerTest::SetUp() {
  textio::IoStatus = 0;
  platform::posix::restoreSystemCalls();
  platform::selectProfile(platform::kRealModeProfile);
  platform::setUpHeap();
  platform::limitIndexMemory(~0u);
  platform::setUpIndexMemory();
  platform::fixRunSeed(kTestSeed);
  textio::Console = {};
}

void TextLayerTest::TearDown() {
  platform::posix::restoreSystemCalls();
  platform::selectProfile(platform::kRealModeProfile);
  textio::IoStatus = 0;
}

void DescriptionListTest::SetUp() {
  // First, because it restores the system call table and would undo the replacement below.
  TextLayerTest::SetUp();
  // Claims the full count for descriptor 1, so the writer sees no short write; other descriptors
  // are really written.
  platform::posix::systemCalls.write = [](int fd, const void* bytes, size_t count) -> ssize_t {
    return fd == 1 ? static_cast<ssize_t>(count) : ::write(fd, bytes, count);  // the console is not looked at
  };
  textio::openConsole();
}

void DescriptionListTest::TearDown() {
  converter::chooseLookupPath(converter::LookupPath::indexWhereItFits);
  TextLayerTest::TearDown();
}

}  // namespace testing_support
