// Helpers for the tests: temporary directories, whole files as strings, runs
// in a child process (the way out ends the process), and a fresh text layer.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "textio/bounded_text.h"

namespace testing_support {

/// The two built programs, the banner of a normal run, and the CONTROL.ALT a
/// fixture holds before a run, so that a test sees whether it was kept.
inline const std::string kRealMode = NAMEFIT_REAL_MODE_PROGRAM;
inline const std::string kProtectedMode = NAMEFIT_PROTECTED_MODE_PROGRAM;
inline const std::string kBanner =
    "CONTROL.ALT maker for Packview 2 - v3.00 (15-August-1994) by the NAMEFIT developers\r\n"
    "Free to use and to pass on; no warranty of any kind.\r\n"
    "\r\n";
inline const std::string kFormer = "former CONTROL.ALT\r\n";
inline const std::string kSourceDir = NAMEFIT_SOURCE_DIR;

/// A fresh directory that is removed with everything in it.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path(const std::string& leaf) const { return root + "/" + leaf; }
  std::string root;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
/// The names in a directory, sorted, without . and ..
std::string listDirectory(const std::string& path);
/// A file's permission bits.
mode_t modeOf(const std::string& path);
/// The sample's CONFS.LST and CONTROL.DAT in `folder`; putSamplePacket adds a
/// former CONTROL.ALT (kFormer).
void putSampleInputs(const std::string& folder);
void putSamplePacket(const std::string& folder);

/// Whether a shell command succeeds (its output dropped), whether a command is
/// there, and what a command writes on its standard output.
bool succeeds(const std::string& command);
bool haveCommand(const std::string& name);
std::string shellOutput(const std::string& command);

inline textio::TextView viewOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size())};
}
inline std::string stringOf(textio::TextView v) { return std::string(reinterpret_cast<const char*>(v.bytes), v.length); }

/// What a child process left: its exit status (or -signal) and its standard output.
struct ChildResult {
  int status;
  std::string output;
};

/// Runs `body` in a forked child whose standard output is a file; the child
/// ends through the way out (or with 250 if `body` returns).
ChildResult runInChild(void (*body)());

/// Starts an executable with arguments in `directory`, its standard output on
/// `outputPath`; `prepare`, when given, runs in the child just before the
/// program starts (limits, dispositions). waitForExit gives its exit status (or -signal).
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory, const std::string& outputPath, void (*prepare)() = nullptr,
                   const std::string& errorsPath = "");
int waitForExit(pid_t pid);

/// Whether the process holds a temporary file in `folder`: one without a name
/// (its descriptor's link ends in "(deleted)") or a .namefit-XXXXXX there.
bool isReplacing(pid_t pid, const std::string& folder);

/// Runs an executable with arguments in `directory`; standard output is
/// captured through a file, so it is not a device (standard error too, and dropped).
ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, void (*prepare)() = nullptr);

/// The same, with what it wrote on standard error.
struct ChildErrors {
  int status;
  std::string output;
  std::string errors;
};
ChildErrors runProgramWithErrors(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& directory, void (*prepare)() = nullptr);

/// Another user, made for the test (when it runs as root and useradd is
/// there) and removed after it; `made` tells whether it could be. It belongs
/// to a group of its own beside its primary one. Only one lives at a time.
struct SecondUser {
  SecondUser();
  ~SecondUser();
  std::string name, group;
  bool made = false;
  uid_t uid = 0;
  gid_t primaryGroup = 0, extraGroup = 0;
};

/// For startProgram's `prepare`: the child becomes the second user alive.
void becomeTheSecondUser();

/// The second user may not reach the build folder (a clone inside a private
/// folder): it runs a copy of the program in `dir`.
std::string programForTheSecondUser(const TempDir& dir);

/// The run's seed in every test of the text layer and the converter, so that
/// the name index's hash, and so its tables, are the same in every run.
constexpr uint32_t kTestSeed = 27;

/// Resets IoStatus, the system call table, the console, the profile, the heap
/// and the memory beside it, and fixes the run's seed.
class TextLayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempDir dir;
};

/// The same for tests of the description list and its lookups: the console
/// is open and its bytes dropped; the lookup path is put back after each test.
class DescriptionListTest : public TextLayerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace testing_support
