// The whole conversion in process, in both profiles, with every file in
// memory: each run must give what a plain model of the rules gives (status,
// console, CONTROL.ALT), a failed run must leave the former CONTROL.ALT and no
// stray file, and the two profiles may differ only where they do by design.
//
// A Ctrl-C may come as any one of the first 31 system calls returns: the run
// then ends with 255 and the former CONTROL.ALT, or, from the rename on, as if
// none had come.
//
// Input: a flags byte (bit 0: the console is a terminal; bits 1 and 2: room on
// the disk; bits 3 to 7: the call a Ctrl-C comes in, 0 for none), two bytes
// giving the length of the description list, the list, then CONTROL.DAT.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converter/run_sequence.h"
#include "fuzz/jump_end.h"
#include "fuzz/line_model.h"
#include "fuzz/memory_files.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "platform/run_seed.h"
#include "textio/console.h"
#include "textio/io_status.h"
#include "textio/run.h"

namespace {

const std::string kFormer = "former CONTROL.ALT\r\n";
const std::string kBanner =
    "CONTROL.ALT maker for Packview 2 - v3.00 (15-August-1994) by the NAMEFIT developers\r\n"
    "Free to use and to pass on; no warranty of any kind.\r\n\r\n";
constexpr size_t kMaxStoredLines = 64081;
constexpr size_t kMatchWidth = 14;

struct Outcome {
  int status;
  std::string console;
  std::string alt;  ///< CONTROL.ALT afterwards
  bool onlyTheThreeFiles;
  bool profilesMayPart;  ///< the model met a field the two profiles read differently
};

std::string upcased(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return s;
}

std::string lookUp(const std::vector<std::string>& list, const std::string& name) {
  std::string key = upcased(name.substr(0, kMatchWidth));
  for (const std::string& line : list)
    if (line.size() >= key.size() && upcased(line.substr(0, key.size())) == key) return line;
  return name;
}

// What the rules say a run gives; the report's location is left as "SSSS:OOOO".
Outcome model(const std::string& descriptions, const std::string& control, bool protectedMode) {
  fuzzing::LineModel list{descriptions, true, protectedMode};
  std::vector<std::string> lines;
  while (!list.atEnd() && lines.size() < kMaxStoredLines) {
    lines.push_back(list.readLine(255));
    list.skipLine();
  }
  std::string console = kBanner + " \xFE Loading CONFS.LST ...\r\n \xFE Loading CONTROL.DAT ...\r\n"
                                  " \xFE Creating CONTROL.ALT ...";
  fuzzing::LineModel in{control, true, protectedMode};  // CONTROL.DAT: an LF alone ends a line too
  auto failed = [&](int code) {
    char report[40];
    snprintf(report, sizeof report, "Runtime error %03d at SSSS:OOOO.\r\n", code);
    return Outcome{code, console + report, kFormer, true, in.wideHexMet};
  };

  std::string out;
  for (int i = 0; i < 7; ++i) {
    out += in.readLine(255) + "\r\n";
    in.skipLine();
  }
  out += in.readLine(255) + "0\r\n0\r\n\r\n";
  in.skipLine();
  for (int i = 0; i < 2; ++i) {
    in.readLine(80);
    in.skipLine();
  }
  int32_t lastIndex = in.readInteger();
  in.skipLine();
  if (in.status) return failed(in.status);
  out += std::to_string(lastIndex) + "\r\n";
  for (int32_t j = 0; lastIndex >= 0; ++j) {
    int32_t number = in.readInteger();
    in.skipLine();
    if (in.status) return failed(in.status);
    if (in.atEnd()) return failed(100);
    out += std::to_string(number) + "\r\n";
    std::string name = in.readLine(80);
    in.skipLine();
    console += ".";
    out += lookUp(lines, name) + "\r\n";
    if (j == lastIndex) break;
  }
  do {
    out += in.readLine(255) + "\r\n";
    in.skipLine();
  } while (!in.atEnd());
  return {0, console + "done.\r\n", out, true, in.wideHexMet};
}

// The report's location digits move with the source: keep only its form.
std::string withoutLocation(std::string console) {
  size_t at = console.rfind("Runtime error ");
  if (at != std::string::npos && console.size() - at == 33) console.replace(at + 21, 9, "SSSS:OOOO");
  return console;
}

struct Input {
  bool consoleIsDevice;
  size_t diskRoom;
  int interruptAtCall;
  std::string descriptions;
  std::string control;
};

const platform::Profile* runProfile;

void runProgram() {
  static char program[] = "namefit", list[] = "CONFS.LST";
  static char* argv[] = {program, list, nullptr};
  platform::selectProfile(*runProfile);
  platform::posix::takeArguments(2, argv);
  signal(SIGINT, SIG_DFL);  // as a shell starts a program; the last run's way out left it ignored
  platform::fixRunSeed(27);  // the name index's tables as in every run, so that a finding repeats
  textio::startRun();
  converter::runConverter();
}

Outcome run(const Input& input, const platform::Profile& profile) {
  fuzzing::useMemoryFiles();
  fuzzing::memory.files = {{"CONFS.LST", input.descriptions}, {"CONTROL.DAT", input.control}, {"CONTROL.ALT", kFormer}};
  fuzzing::memory.consoleIsDevice = input.consoleIsDevice;
  fuzzing::memory.diskRoom = input.diskRoom;
  fuzzing::memory.interruptAtCall = input.interruptAtCall;
  textio::IoStatus = 0;
  textio::Console = {};
  runProfile = &profile;
  int status = fuzzing::runToEnd(runProgram);
  const auto& files = fuzzing::memory.files;
  bool three = files.size() == 3 && files.count("CONFS.LST") && files.count("CONTROL.DAT") && files.count("CONTROL.ALT");
  auto alt = files.find("CONTROL.ALT");
  return {status, withoutLocation(fuzzing::memory.console), alt == files.end() ? "(none)" : alt->second, three, false};
}

[[noreturn]] void fail(const char* what, const Outcome& got, const Outcome& expected) {
  fprintf(stderr, "%s\n  status %d, expected %d\n  console: %s\n  expected: %s\n  files only the three: %d\n", what,
          got.status, expected.status, got.console.c_str(), expected.console.c_str(), got.onlyTheThreeFiles);
  __builtin_trap();
}

void check(const Outcome& got, const Outcome& expected) {
  if (!got.onlyTheThreeFiles) fail("a stray file, or one missing", got, expected);
  if (got.status != 0 && got.alt != kFormer) fail("a failed run changed CONTROL.ALT", got, expected);
  const fuzzing::MemoryFiles& run = fuzzing::memory;
  if (run.interrupted && !run.interruptedAfterRename) {
    if (got.status != 255) fail("Ctrl-C before the rename must end with 255", got, expected);
    if (expected.console.compare(0, got.console.size(), got.console) != 0)
      fail("the console of an interrupted run", got, expected);
    return;
  }
  if (run.diskFilled) {
    if (got.status != 101) fail("a full disk must end with 101", got, expected);
    return;
  }
  if (got.status != expected.status) fail("the status", got, expected);
  if (got.console != expected.console) fail("the console", got, expected);
  if (got.alt != expected.alt) fail("CONTROL.ALT", got, expected);
}

bool decode(const uint8_t* data, size_t size, Input& input) {
  if (size < 3) return false;
  input.consoleIsDevice = data[0] & 1;
  static const size_t kRooms[] = {0, 16385, 100, 20000};
  input.diskRoom = kRooms[(data[0] >> 1) & 3];
  input.interruptAtCall = data[0] >> 3;
  size_t listLength = (data[1] | data[2] << 8) % (size - 2);
  input.descriptions.assign(reinterpret_cast<const char*>(data + 3), listLength);
  input.control.assign(reinterpret_cast<const char*>(data + 3 + listLength), size - 3 - listLength);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input;
  if (!decode(data, size, input)) return -1;
  Outcome expected[2], got[2];
  const platform::Profile* profiles[2] = {&platform::kRealModeProfile, &platform::kProtectedModeProfile};
  for (int p = 0; p < 2; ++p) {
    expected[p] = model(input.descriptions, input.control, p == 1);
    got[p] = run(input, *profiles[p]);
    check(got[p], expected[p]);
  }
  // By design the profiles differ only in a hexadecimal field wider than 32 bits;
  // after one, even runs that end alike may take a different number of calls.
  bool sameByDesign = !expected[0].profilesMayPart && !expected[1].profilesMayPart;
  if (sameByDesign && (got[0].status != got[1].status || got[0].alt != got[1].alt || got[0].console != got[1].console))
    fail("the profiles differ", got[1], got[0]);
  return 0;
}
