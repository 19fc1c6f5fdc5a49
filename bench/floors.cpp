// The programs' figures against the reference conversion and their floors,
// measured side by side in one run so that the ratios hold on a shared, noisy
// machine: whole processes in rounds of each of the three in turn, the order
// turned by one each round, and the median of each ratio over the rounds.
//
// Whole runs, each of namefit (or namefit-real) against the reference
// conversion (namefit_reference: the fastest correct conversion the bench
// knows, whose CONTROL.ALT and console must be the program's byte for byte)
// and against the I/O floor (namefit_io_floor: the inputs mapped, a file of
// CONTROL.ALT's size and the console's bytes written, the file put in place
// as the program does, no line looked at):
// - Four shapes of list, each of 64,081 lines of 60 bytes: first letters
//   spread over the alphabet, every tag C and seven digits (a shared prefix),
//   14-byte tags that share their first nine bytes, and 14-byte tags of two
//   such prefixes mixed at random. On each, 5,500 names: 5,000 that find
//   lines at random places, 500 that match none.
// - The worst case, 65,536 names that match nothing over 64,081 lines whose
//   tags share a 6-byte prefix, and the I/O case, 65,536 names that all match
//   the first of 64,081 lines of 255 bytes.
// - namefit-real where its list fits: the DOS programs' case, 2,000 names at
//   random places or all on line 1 over 2,000 lines of 48 bytes.
// Each run's private memory is set against what the heap handed out, index
// included. Then the scan alone: the whole run of namefit-scan (namefit with
// the scan alone) on each shape, per line visited, against a plain loop over
// the same stored lines that looks only at each line's first byte. Then
// namefit --check against a run of the same files, which it must not outlast.
// Last, namefit.exe and namefit-real.exe of both widths under wine on every
// case, beside namefit and namefit-real, and beside wine's own start (an
// empty program of the same build).
//
//   namefit_floors [PAIRS]      the tables (PAIRS pairs for the scan, three times as many rounds for the others; 11)
//   namefit_floors --wine [PAIRS [LINUX_FOLDER [WINDOWS_FOLDER [WINDOWS_I686_FOLDER]]]]
//                               the Windows programs' table alone (PAIRS rounds), of those folders' programs
//   namefit_floors --cases DIR  writes the cases into DIR/SHAPE, DIR/worst and DIR/io, to profile them
//   namefit_floors --dos-cases DIR  writes the DOS programs' case into DIR/random and DIR/first
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_load.h"
#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/name_index.h"
#include "converter/name_matching.h"
#include "platform/heap.h"
#include "platform/index_memory.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "textio/console.h"
#include "textio/memory.h"

extern char** environ;

int writeDosCases(const std::string& dir);

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLines = converter::kMaxDescriptionLines;
constexpr uint32_t kScanLineBytes = 60;
constexpr uint32_t kScanHits = 5000;
constexpr uint32_t kScanMisses = 500;
constexpr uint32_t kIoLineBytes = 255;
constexpr uint32_t kManyNames = 65536;
constexpr uint32_t kRoomBytes = 2000000;  // private memory may exceed the heap by this much
constexpr int kShortCaseFactor = 3;        // the short runs take this many times the pairs

// ---- The cases.

uint32_t mixed(uint32_t i) { return (i * 2654435761u) >> 9; }

// A bit no branch predictor learns from the lines before.
bool coinOf(uint32_t i) {
  for (int round = 0; round < 2; ++round) i = ((i >> 16) ^ i) * 0x45d9f3bu;
  return ((i >> 16) ^ i) & 1;
}

// The shapes of list; the last is the worst case's alone.
enum class Shape { spread, sharedPrefix, longPrefix, mixedPrefix, sixBytePrefix };
constexpr Shape kShapes[] = {Shape::spread, Shape::sharedPrefix, Shape::longPrefix, Shape::mixedPrefix};

const char* shapeName(Shape shape) {
  return shape == Shape::spread         ? "spread"
         : shape == Shape::sharedPrefix ? "shared-prefix"
         : shape == Shape::longPrefix   ? "long-prefix"
         : shape == Shape::mixedPrefix  ? "mixed-prefix"
                                        : "six-byte-prefix";
}

// What the table says of each shape.
const char* shapeRow(Shape shape) {
  return shape == Shape::spread         ? "tags of 8 capitals, first letters spread"
         : shape == Shape::sharedPrefix ? "tags C and 7 digits"
         : shape == Shape::longPrefix   ? "14-byte tags ZONE1_NET and 5 digits"
         : shape == Shape::mixedPrefix  ? "14-byte tags ZONE1_NET or ZONE2_NET at random and 5 digits"
                                        : "14-byte tags FIDO__ and 8 digits";
}

// Eight capitals, different for every line; the first letter is spread over
// the alphabet as in a real list, so most lines differ from a name at once.
std::string spreadTag(uint32_t i) {
  std::string tag(8, 'A');
  tag[0] = static_cast<char>('A' + mixed(i) % 26);
  for (int at = 4, rest = static_cast<int>(i); at >= 1; --at, rest /= 26) tag[at] = static_cast<char>('A' + rest % 26);
  for (int at = 5; at < 8; ++at) tag[at] = static_cast<char>('A' + (mixed(i) >> (at * 4)) % 26);
  return tag;
}

// A numbered list (C0000123) and a network's own prefix (ZONE1_NET00123): every
// line needs more than its first byte, or its first nine, to be told apart.
// Two networks mixed at random: whether a line shares a name's first five
// bytes cannot be foreseen from the line before.
std::string tagOf(Shape shape, uint32_t i) {
  char tag[32];
  if (shape == Shape::spread) return spreadTag(i);
  if (shape == Shape::sharedPrefix) std::snprintf(tag, sizeof tag, "C%07u", i);
  else if (shape == Shape::sixBytePrefix) std::snprintf(tag, sizeof tag, "FIDO__%08u", i);
  else std::snprintf(tag, sizeof tag, "ZONE%u_NET%05u", shape == Shape::mixedPrefix && coinOf(i) ? 2 : 1, i);
  return tag;
}

std::string lineOf(Shape shape, uint32_t i, uint32_t bytes) {
  std::string line = tagOf(shape, i) + "      Conference " + std::to_string(i) + " of a very large network";
  line.resize(bytes, '.');
  return line;
}

constexpr uint32_t kNoLine = 0xFFFFFFFF;

// Kept small: the table's own process must stay below the programs it measures.
struct Entry {
  uint32_t tag;       ///< the tag of the name
  uint32_t found;     ///< the line it finds, or kNoLine
  bool smallLetters;  ///< the name is written in small letters
};

// A name that matches none: a digit where no spread tag has one, or a number
// past the list's last line (in the worst case's tags, a 9 after the prefix).
std::string nameOf(Shape shape, const Entry& e) {
  std::string name = tagOf(shape, e.found == kNoLine && shape != Shape::spread ? kLines + e.tag : e.tag);
  if (e.found == kNoLine && shape == Shape::spread) name[1] = '9';
  if (e.found == kNoLine && shape == Shape::sixBytePrefix) name[6] = '9';
  if (e.smallLetters)
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
  return name;
}

/// The lines the scan looks at.
uint32_t visitedBy(const Entry& e) { return e.found == kNoLine ? kLines : e.found + 1; }

// Lines at random places; every eleventh name matches nothing. Every second
// hit is written in small letters.
std::vector<Entry> scanEntries() {
  std::mt19937 random(18);
  std::vector<Entry> entries;
  for (uint32_t k = 0, misses = 0; k < kScanHits; ++k) {
    uint32_t at = random() % kLines;
    entries.push_back({at, at, k % 2 == 1});
    if (k % 10 == 9 && misses < kScanMisses) {
      entries.push_back({k, kNoLine, false});
      ++misses;
    }
  }
  return entries;
}

std::vector<Entry> worstEntries() {
  std::vector<Entry> entries;
  for (uint32_t k = 0; k < kManyNames; ++k) entries.push_back({k, kNoLine, false});
  return entries;
}

std::vector<Entry> ioEntries() { return std::vector<Entry>(kManyNames, Entry{0, 0, false}); }

void writeList(const std::string& path, Shape shape, uint32_t lineBytes) {
  std::ofstream out(path, std::ios::binary);
  for (uint32_t i = 0; i < kLines; ++i) out << lineOf(shape, i, lineBytes) << "\r\n";
}

void writeControl(const std::string& path, Shape shape, const std::vector<Entry>& entries) {
  std::ofstream out(path, std::ios::binary);
  out << "BBS\r\nCity\r\nPhone\r\nSysop\r\n1,BBS\r\n01-01-2026,00:00:00\r\nUSER\r\n\r\n0\r\n0\r\n"
      << entries.size() - 1 << "\r\n";
  for (size_t i = 0; i < entries.size(); ++i) out << i << "\r\n" << nameOf(shape, entries[i]) << "\r\n";
  out << "HELLO\r\nBBSNEWS\r\nGOODBYE\r\n";
}

// CONTROL.ALT carries each entry's expected line in place of its name.
bool outputIsRight(const std::string& path, Shape shape, const std::vector<Entry>& entries, uint32_t lineBytes) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  for (int i = 0; i < 11; ++i) std::getline(in, line);
  for (const Entry& e : entries) {
    std::getline(in, line);
    std::getline(in, line);
    std::string expected = e.found == kNoLine ? nameOf(shape, e) : lineOf(shape, e.found, lineBytes);
    if (line != expected + "\r") return false;
  }
  return static_cast<bool>(in);
}

// ---- Whole processes.

struct ProcessRun {
  double seconds;     ///< wall clock, from the start to the exit
  double cpuSeconds;  ///< user and system time: what a loaded machine's waits do not add to
  uint64_t peakBytes;
  bool succeeded;
};

double cpuSecondsOf(const struct rusage& usage) {
  auto seconds = [](const struct timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ProcessRun runProcess(const std::vector<std::string>& command, const std::string& dir, const std::string& out,
                      int expectedStatus = 0) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int raw = 0;
  struct rusage usage = {};
  bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  if (started) wait4(pid, &raw, 0, &usage);
  Clock::time_point end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return {std::chrono::duration<double>(end - start).count(), cpuSecondsOf(usage),
          static_cast<uint64_t>(usage.ru_maxrss) * 1024, started && WIFEXITED(raw) && WEXITSTATUS(raw) == expectedStatus};
}

uint64_t privateDirtyOf(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind("Private_Dirty:", 0) == 0) return std::stoull(line.substr(14)) * 1024;
  return 0;
}

// The pages the program alone has written, read while it is held at its exit:
// the heap gives nothing back, so this is its peak. The C library's shared
// pages are in the resident size, not in this. 0 when the run failed.
uint64_t privateBytesAtExit(const std::vector<std::string>& command, const std::string& dir, const std::string& out,
                            int expectedStatus = 0) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0 && dup2(fd, 1) >= 0 && chdir(dir.c_str()) == 0 && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0)
      execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid || !WIFSTOPPED(raw)) return 0;  // held at its exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  uint64_t bytes = 0;
  int signal = 0;
  while (ptrace(PTRACE_CONT, pid, nullptr, signal) == 0 && waitpid(pid, &raw, 0) == pid && WIFSTOPPED(raw)) {
    bool atExit = raw >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
    if (atExit) bytes = privateDirtyOf(pid);
    signal = atExit ? 0 : WSTOPSIG(raw);
  }
  if (WIFSTOPPED(raw)) {  // the tracing failed: not left behind
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return 0;
  }
  return WIFEXITED(raw) && WEXITSTATUS(raw) == expectedStatus ? bytes : 0;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Compared a block at a time: the table's own process stays small.
bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream one(a, std::ios::binary), other(b, std::ios::binary);
  static char left[1 << 16], right[1 << 16];
  while (one && other) {
    one.read(left, sizeof left);
    other.read(right, sizeof right);
    if (one.gcount() != other.gcount() || std::memcmp(left, right, static_cast<size_t>(one.gcount())) != 0) return false;
  }
  return one.eof() && other.eof();
}

uint64_t fileSize(const std::string& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median ratio, and the spread of the pairs: a wide one says the machine was noisy.
std::string ratioOf(std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx (pairs %.2f to %.2f)", median(ratios), ratios.front(), ratios.back());
  return text;
}

// ---- In a child of its own, so that the table's parent stays small and the
// programs' peak memory is their own: the list loaded as the program loads it.
using bench::loadAsTheProgramDoes;

// The names' lengths, each once, from a CONTROL.DAT this table wrote.
std::set<size_t> nameLengths(const std::string& control) {
  std::ifstream in(control, std::ios::binary);
  std::string line;
  std::set<size_t> lengths;
  for (int i = 0; i < 11; ++i) std::getline(in, line);
  while (std::getline(in, line) && std::getline(in, line)) lengths.insert(line.size() - 1);
  return lengths;
}

uint8_t folded(uint8_t byte) { return static_cast<uint8_t>(byte - (static_cast<uint8_t>(byte - 'a') < 26 ? 0x20 : 0)); }

// The scan floor: every lookup's lines, in the same slots, each looked at by its
// first byte only, folded and compared with a constant.
uint32_t floorPass(const std::vector<Entry>& entries) {
  constexpr uint8_t kNoFirstByte = 0x7F;
  uint32_t equal = 0;
  for (const Entry& e : entries) {
    uint32_t left = visitedBy(e);
    for (uint32_t block = 0; block < converter::kBlockCount && left > 0; ++block) {
      converter::SlotRun run = converter::filledSlots(block);
      uint32_t here = std::min<uint32_t>(left, static_cast<uint32_t>(run.end - run.first) / converter::kSlotBytes);
      const uint8_t* end = run.first + here * converter::kSlotBytes;
      for (const uint8_t* slot = run.first; slot < end; slot += converter::kSlotBytes)
        equal += folded(converter::storedLineAt(slot)[1]) == kNoFirstByte;
      left -= here;
    }
  }
  return equal;
}

uint64_t visitedLines(const std::vector<Entry>& entries) {
  uint64_t lines = 0;
  for (const Entry& e : entries) lines += visitedBy(e);
  return lines;
}

// Prints the bytes the list takes in the heap, what the index takes once a
// name of every length of CONTROL.DAT has been looked up, and for the scan
// floor its nanoseconds per line.
int childMain(const std::string& mode, const std::string& list, const std::string& control) {
  loadAsTheProgramDoes(list, mode == "--heap-real" ? platform::kRealModeProfile : platform::kProtectedModeProfile);
  uint64_t handedOut = platform::activeProfile().heapBytes - static_cast<uint32_t>(platform::totalFreeMemory());
  uint64_t listBytes = handedOut - platform::indexMemoryUse().heapBytes;
  for (size_t length : nameLengths(control)) {
    std::string name(length, 'x');
    textio::TextView found;
    converter::findDescription({reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(length)}, found);
  }
  double nanoseconds = 0;
  if (mode == "--scan-floor") {
    std::vector<Entry> entries = scanEntries();
    Clock::time_point start = Clock::now();
    uint32_t equal = floorPass(entries);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    nanoseconds = seconds * 1e9 / static_cast<double>(visitedLines(entries));
    __asm__ volatile("" : : "r"(equal));  // the count is used: the loop is not optimised away
  }
  std::printf("%llu %llu %.6f\n", static_cast<unsigned long long>(listBytes),
              static_cast<unsigned long long>(converter::nameIndexBytes()), nanoseconds);
  return 0;
}

// ---- The table.

struct Context {
  std::string self;
  std::string program;      ///< namefit
  std::string realProgram;  ///< namefit-real
  std::string scanProgram;  ///< namefit with the scan alone
  std::string reference;    ///< the fastest correct conversion the bench knows
  std::string ioFloor;
  std::string dir;
  int pairs;
};

struct ChildFigures {
  uint64_t listBytes;
  uint64_t indexBytes;
  double floorNanoseconds;
  bool succeeded;
};

ChildFigures runChild(const Context& c, const char* mode) {
  ProcessRun run = runProcess({c.self, mode, "CONFS.LST", "CONTROL.DAT"}, c.dir, c.dir + "/child.txt");
  ChildFigures figures = {0, 0, 0, run.succeeded};
  std::istringstream(readWhole(c.dir + "/child.txt")) >> figures.listBytes >> figures.indexBytes >> figures.floorNanoseconds;
  return figures;
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

struct Memory {
  std::string text;
  bool met;
};

// The private memory is the figure; the peak resident size, shared library
// pages and all, is beside it.
Memory memoryOf(uint64_t own, uint64_t resident, uint64_t handedOut) {
  constexpr double kMb = 1e6;
  std::string text = own > 0 ? format("%.2f MB", static_cast<double>(own) / kMb) : "not measured (the run could not be traced)";
  text += format(" of %.2f MB handed out", static_cast<double>(handedOut) / kMb) +
          format(" (%+.2f MB;", (static_cast<double>(own) - static_cast<double>(handedOut)) / kMb) +
          format(" peak resident %.2f MB)", static_cast<double>(resident) / kMb);
  return {text, own > 0 && own <= handedOut + kRoomBytes};
}

// A whole run of the program against the reference conversion and the I/O floor.
struct WholeRunRow {
  std::string what;
  std::string program, reference, floor;  ///< medians, in ms
  std::string againstReference;           ///< the goal's ratio
  bool met;
  std::string cpuAgainstReference;        ///< the same by CPU time
  std::string againstFloor, referenceAgainstFloor;
  Memory memory;
};

struct WholeRunCase {
  std::string what;
  const std::string* program;
  bool realProfile;  ///< namefit-real, and the reference with its profile
  int rounds;
};

// Rounds of the three in turn, the order turned by one each round so that
// none always follows the same one; round 0 warms the caches, checks the
// bytes and is not counted. CONTROL.ALT and the console of the reference
// must be the program's, byte for byte. `rightOutput` judges the program's.
template <typename Judge>
WholeRunRow wholeRun(const Context& c, const WholeRunCase& w, Judge rightOutput, bool& right) {
  ChildFigures heap = runChild(c, w.realProfile ? "--heap-real" : "--heap");
  right = right && heap.succeeded;
  std::vector<std::string> program = {*w.program, "CONFS.LST"};
  std::vector<std::string> reference = {c.reference, "CONFS.LST"};
  if (w.realProfile) reference.insert(reference.begin() + 1, "--real");
  std::string outputSize, consoleSize;
  std::vector<double> times[3], againstReference, cpuAgainstReference, againstFloor, referenceAgainstFloor;
  uint64_t peak = 0;
  for (int round = 0; round <= w.rounds; ++round) {
    ProcessRun runs[3];
    for (int turn = 0; turn < 3; ++turn) {
      int which = (turn + round) % 3;
      if (round == 0) which = turn;  // the program first: the others need its sizes
      if (which == 0) {
        runs[0] = runProcess(program, c.dir, c.dir + "/console.txt");
        if (round == 0) {
          right = right && runs[0].succeeded && rightOutput(c.dir + "/CONTROL.ALT");
          outputSize = std::to_string(fileSize(c.dir + "/CONTROL.ALT"));
          consoleSize = std::to_string(fileSize(c.dir + "/console.txt"));
          std::rename((c.dir + "/CONTROL.ALT").c_str(), (c.dir + "/program.alt").c_str());
        }
      } else if (which == 1) {
        runs[1] = runProcess(reference, c.dir, c.dir + "/reference-console.txt");
        if (round == 0)
          right = right && sameBytes(c.dir + "/CONTROL.ALT", c.dir + "/program.alt") &&
                  sameBytes(c.dir + "/reference-console.txt", c.dir + "/console.txt");
      } else {
        runs[2] = runProcess({c.ioFloor, "FLOOR.OUT", outputSize, consoleSize, "CONFS.LST", "CONTROL.DAT"}, c.dir,
                             c.dir + "/floor-console.txt");
      }
    }
    for (const ProcessRun& run : runs) right = right && run.succeeded;
    if (round == 0) continue;
    for (int i = 0; i < 3; ++i) times[i].push_back(runs[i].seconds * 1e3);
    againstReference.push_back(runs[0].seconds / runs[1].seconds);
    cpuAgainstReference.push_back(runs[0].cpuSeconds / runs[1].cpuSeconds);
    againstFloor.push_back(runs[0].seconds / runs[2].seconds);
    referenceAgainstFloor.push_back(runs[1].seconds / runs[2].seconds);
    peak = std::max(peak, runs[0].peakBytes);
  }
  WholeRunRow row = {w.what,
                     format("%.1f ms", median(times[0])),
                     format("%.1f ms", median(times[1])),
                     format("%.1f ms", median(times[2])),
                     ratioOf(againstReference),
                     median(againstReference) <= 1.25,
                     ratioOf(cpuAgainstReference),
                     ratioOf(againstFloor),
                     ratioOf(referenceAgainstFloor),
                     {}};
  row.memory = memoryOf(privateBytesAtExit(program, c.dir, c.dir + "/console.txt"), peak, heap.listBytes + heap.indexBytes);
  return row;
}

WholeRunRow listCase(const Context& c, const std::string& what, Shape shape, const std::vector<Entry>& entries,
                     uint32_t lineBytes, bool& right) {
  writeList(c.dir + "/CONFS.LST", shape, lineBytes);
  writeControl(c.dir + "/CONTROL.DAT", shape, entries);
  auto judge = [&](const std::string& output) { return outputIsRight(output, shape, entries, lineBytes); };
  return wholeRun(c, {what, &c.program, false, kShortCaseFactor * c.pairs}, judge, right);
}

// namefit-real where its list fits: the DOS programs' case.
WholeRunRow realCase(const Context& c, const std::string& what, const char* names, bool& right) {
  writeDosCases(c.dir + "/dos");
  std::string from = c.dir + "/dos/" + names;
  std::rename((from + "/CONFS.LST").c_str(), (c.dir + "/CONFS.LST").c_str());
  std::rename((from + "/CONTROL.DAT").c_str(), (c.dir + "/CONTROL.DAT").c_str());
  std::system(("rm -rf '" + c.dir + "/dos'").c_str());
  auto judge = [](const std::string& output) { return fileSize(output) > 0; };  // the reference's bytes are the check
  return wholeRun(c, {what, &c.realProgram, true, kShortCaseFactor * c.pairs}, judge, right);
}

struct ScanRow {
  std::string what;
  std::string figure, floor, ratio;
  bool met;
  Memory memory;
};

// The scan alone, per line visited, against the plain loop over the same lines.
ScanRow scanCase(const Context& c, Shape shape, bool& right) {
  std::vector<Entry> entries = scanEntries();
  writeList(c.dir + "/CONFS.LST", shape, kScanLineBytes);
  writeControl(c.dir + "/CONTROL.DAT", shape, entries);
  uint64_t visited = visitedLines(entries);

  std::vector<double> figures, floors, ratios;
  uint64_t peak = 0, handedOut = 0;
  for (int pair = 0; pair <= c.pairs; ++pair) {
    ProcessRun a = runProcess({c.scanProgram, "CONFS.LST"}, c.dir, c.dir + "/console.txt");
    ChildFigures b = runChild(c, "--scan-floor");
    right = right && a.succeeded && b.succeeded;
    handedOut = b.listBytes;  // the scan takes no index
    if (pair == 0) {
      right = right && outputIsRight(c.dir + "/CONTROL.ALT", shape, entries, kScanLineBytes);
      continue;
    }
    double perLine = a.seconds * 1e9 / static_cast<double>(visited);
    figures.push_back(perLine);
    floors.push_back(b.floorNanoseconds);
    ratios.push_back(perLine / b.floorNanoseconds);
    peak = std::max(peak, a.peakBytes);
  }
  return {shapeRow(shape),
          format("%.2f ns per line visited", median(figures)) + " (" + grouped(visited) + " lines)",
          format("%.2f ns per line", median(floors)),
          ratioOf(ratios),
          median(ratios) <= 1.25,
          memoryOf(privateBytesAtExit({c.scanProgram, "CONFS.LST"}, c.dir, c.dir + "/console.txt"), peak, handedOut)};
}

// --check against a run of the same files, in alternate pairs: the check must
// cost no more. Its report's lines and status are checked first.
struct CheckRow {
  std::string what;
  std::string check, run, ratio;
  bool met;
  Memory memory;
};

CheckRow checkAgainstRun(const Context& c, const std::string& what, Shape shape, const std::vector<Entry>& entries,
                         uint32_t lineBytes, int pairs, bool& right) {
  writeList(c.dir + "/CONFS.LST", shape, lineBytes);
  writeControl(c.dir + "/CONTROL.DAT", shape, entries);
  uint64_t misses = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.found == kNoLine; });
  constexpr int kSomethingToDo = 250;
  std::vector<double> checks, runs, ratios;
  uint64_t peak = 0;
  for (int pair = 0; pair <= pairs; ++pair) {
    ProcessRun check = runProcess({c.program, "--check", "CONFS.LST"}, c.dir, c.dir + "/report.txt", kSomethingToDo);
    ProcessRun run = runProcess({c.program, "CONFS.LST"}, c.dir, c.dir + "/console.txt");
    right = right && check.succeeded && run.succeeded;
    if (pair == 0) {
      std::string report = readWhole(c.dir + "/report.txt");
      right = right && report.find("To do: " + std::to_string(misses) + " to add.\n") != std::string::npos;
      continue;
    }
    checks.push_back(check.seconds * 1e3);
    runs.push_back(run.seconds * 1e3);
    ratios.push_back(check.seconds / run.seconds);
    peak = std::max(peak, check.peakBytes);
  }
  // Against a run's own memory and, for each finding, at most 64 bytes.
  constexpr uint64_t kFindingBytes = 64;
  uint64_t own = privateBytesAtExit({c.program, "--check", "CONFS.LST"}, c.dir, c.dir + "/report.txt", kSomethingToDo);
  uint64_t runOwn = privateBytesAtExit({c.program, "CONFS.LST"}, c.dir, c.dir + "/console.txt");
  return {what,
          format("%.1f ms whole check", median(checks)),
          format("%.1f ms whole run", median(runs)),
          ratioOf(ratios),
          median(ratios) <= 1.0,
          memoryOf(own, peak, runOwn + misses * kFindingBytes)};
}

// The processor count and model, as the table's reader needs them to compare.
std::string machine() {
  std::ifstream info("/proc/cpuinfo");
  std::string line, model = "an unknown processor";
  while (std::getline(info, line))
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors, " + model;
}

// The load averages over 1, 5 and 15 minutes: how busy the machine was.
std::string load() {
  double one = 0, five = 0, fifteen = 0;
  std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", one, five, fifteen);
  return text;
}

// ---- The Windows programs under wine, beside namefit on Linux.

struct WinePrograms {
  std::string wine, wineserver;  ///< found in PATH, or empty
  std::string linuxFolder;       ///< namefit and namefit-real
  std::string folders[2];        ///< namefit.exe and namefit-real.exe, x86-64 and i686; empty: none
  std::string empties[2];        ///< this build's empty programs of each width
};

constexpr const char* kWidths[2] = {"x86-64", "i686"};

std::string inPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  return "";
}

// The bench's own prefix, and one wineserver kept for the whole table, so
// that each run times wine's start and not the server's. A prefix that does
// not start (another wine made it) is made again.
bool startWine(const WinePrograms& w, const std::string& prefix) {
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    runProcess({w.wineserver, "-p"}, "/", "/dev/null");
    if (runProcess({w.wine, "cmd", "/c", "exit", "0"}, "/", "/dev/null").succeeded) return true;
    runProcess({w.wineserver, "-k"}, "/", "/dev/null");
    std::system(("rm -rf '" + prefix + "'").c_str());
  }
  return false;
}

struct WineRow {
  std::string what, onLinux;
  bool timed[2];
  std::string underWine[2], start[2], own[2], difference[2], ratio[2];
};

// Rounds of namefit and, for each width, namefit.exe and the empty program
// under wine, in turn, the order turned by one each round; round 0 checks that
// each namefit.exe makes namefit's CONTROL.ALT and is not counted. The
// difference and the ratio are taken round by round, as is the time less
// wine's start (the empty program's run of the same round).
WineRow wineRow(const Context& c, const WinePrograms& w, const std::string& what, bool realProfile, bool& right) {
  std::string leaf = realProfile ? "namefit-real" : "namefit";
  std::vector<std::vector<std::string>> commands = {{w.linuxFolder + "/" + leaf, "CONFS.LST"}};
  int programOf[2] = {-1, -1}, emptyOf[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    if (w.folders[k].empty()) continue;
    programOf[k] = static_cast<int>(commands.size());
    commands.push_back({w.wine, w.folders[k] + "/" + leaf + ".exe", "CONFS.LST"});
    emptyOf[k] = static_cast<int>(commands.size());
    commands.push_back({w.wine, w.empties[k]});
  }
  int n = static_cast<int>(commands.size());
  std::vector<std::vector<double>> times(static_cast<size_t>(n));
  std::vector<double> differences[2], ratios[2], owns[2];
  for (int round = 0; round <= c.pairs; ++round) {
    std::vector<ProcessRun> runs(static_cast<size_t>(n));
    for (int turn = 0; turn < n; ++turn) {
      int which = round == 0 ? turn : (turn + round) % n;  // namefit first in round 0: the others need its bytes
      runs[static_cast<size_t>(which)] = runProcess(commands[static_cast<size_t>(which)], c.dir, c.dir + "/console.txt");
      if (round == 0 && which == 0) std::rename((c.dir + "/CONTROL.ALT").c_str(), (c.dir + "/linux.alt").c_str());
      if (round == 0 && (which == programOf[0] || which == programOf[1]))
        right = right && sameBytes(c.dir + "/CONTROL.ALT", c.dir + "/linux.alt");
    }
    for (const ProcessRun& run : runs) right = right && run.succeeded;
    if (round == 0) continue;
    for (int i = 0; i < n; ++i) times[static_cast<size_t>(i)].push_back(runs[static_cast<size_t>(i)].seconds * 1e3);
    for (int k = 0; k < 2; ++k) {
      if (programOf[k] < 0) continue;
      double program = runs[static_cast<size_t>(programOf[k])].seconds, onLinux = runs[0].seconds;
      differences[k].push_back((program - onLinux) * 1e3);
      ratios[k].push_back(program / onLinux);
      owns[k].push_back((program - runs[static_cast<size_t>(emptyOf[k])].seconds) * 1e3);
    }
  }
  WineRow row = {what, format("%.1f ms", median(times[0])), {false, false}, {}, {}, {}, {}, {}};
  for (int k = 0; k < 2; ++k) {
    if (programOf[k] < 0) continue;
    row.timed[k] = true;
    row.underWine[k] = format("%.1f ms", median(times[static_cast<size_t>(programOf[k])]));
    row.start[k] = format("%.1f ms", median(times[static_cast<size_t>(emptyOf[k])]));
    row.own[k] = format("%.1f ms", median(owns[k]));
    row.difference[k] = format("%+.1f ms", median(differences[k]));
    row.ratio[k] = format("%.2fx", median(ratios[k]));
  }
  return row;
}

// Every case of the whole runs, namefit.exe under wine beside namefit (and
// namefit-real.exe beside namefit-real on its cases), in a scratch folder of
// its own. A skip line where wine or the Windows programs cannot be had.
bool wineTable(Context c, const WinePrograms& w) {
  if (w.wine.empty() || w.wineserver.empty() || (w.folders[0].empty() && w.folders[1].empty())) {
    std::printf("\nskipped: the Windows programs under wine: %s\n",
                w.wine.empty() || w.wineserver.empty() ? "they need the packages wine and wine64"
                                                       : "they were not built (g++-mingw-w64-x86-64, -i686)");
    return true;
  }
  char pattern[] = NAMEFIT_BENCH_SCRATCH "/wine-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  c.dir = pattern;
  if (!startWine(w, NAMEFIT_BENCH_SCRATCH "/wine-prefix")) {
    std::printf("\nwine does not start: the Windows programs are not timed.\n");
    return false;
  }
  std::string loadBefore = load();
  bool right = true;
  std::vector<WineRow> rows;
  auto listRow = [&](const std::string& what, Shape shape, const std::vector<Entry>& entries, uint32_t lineBytes) {
    writeList(c.dir + "/CONFS.LST", shape, lineBytes);
    writeControl(c.dir + "/CONTROL.DAT", shape, entries);
    rows.push_back(wineRow(c, w, what, false, right));
  };
  for (Shape shape : kShapes)
    listRow(std::string("index, ") + shapeRow(shape) + ": 5,500 names", shape, scanEntries(), kScanLineBytes);
  listRow("worst case: 65,536 names that match nothing", Shape::sixBytePrefix, worstEntries(), kScanLineBytes);
  listRow("I/O: 65,536 names that match the first of 64,081 lines of 255 bytes", Shape::spread, ioEntries(),
          kIoLineBytes);
  writeDosCases(c.dir + "/dos");
  for (const char* names : {"random", "first"}) {
    std::string from = c.dir + "/dos/" + names;
    std::rename((from + "/CONFS.LST").c_str(), (c.dir + "/CONFS.LST").c_str());
    std::rename((from + "/CONTROL.DAT").c_str(), (c.dir + "/CONTROL.DAT").c_str());
    rows.push_back(wineRow(c, w,
                           std::string("namefit-real: 2,000 names ") +
                               (names == std::string("random") ? "at random places" : "all on line 1") +
                               " of 2,000 lines of 48 bytes",
                           true, right));
  }
  runProcess({w.wineserver, "-k"}, "/", "/dev/null");
  std::system(("rm -rf '" + c.dir + "'").c_str());

  std::printf("\nnamefit.exe under wine beside namefit (namefit-real.exe beside namefit-real where the row says so),"
              " medians of %d rounds of each in turn, on %s, load average %s before and %s after. Wine's start is"
              " an empty program of the same build; the difference, the ratio and the time less wine's start are"
              " taken round by round:\n\n",
              c.pairs, machine().c_str(), loadBefore.c_str(), load().c_str());
  std::printf("| case | namefit |");
  for (const char* width : kWidths)
    std::printf(" %s: under wine | wine's start | less its start | less namefit | / namefit |", width);
  std::printf("\n|---|---|");
  for (int k = 0; k < 2; ++k) std::printf("---|---|---|---|---|");
  std::printf("\n");
  for (const WineRow& r : rows) {
    std::printf("| %s | %s |", r.what.c_str(), r.onLinux.c_str());
    for (int k = 0; k < 2; ++k) {
      if (!r.timed[k]) std::printf(" not built | | | | |");
      else
        std::printf(" %s | %s | %s | %s | %s |", r.underWine[k].c_str(), r.start[k].c_str(), r.own[k].c_str(),
                    r.difference[k].c_str(), r.ratio[k].c_str());
    }
    std::printf("\n");
  }
  if (!right) std::printf("\nA run failed, or a namefit.exe's CONTROL.ALT was not namefit's: the figures mean nothing.\n");
  return right;
}

int tableMain(Context c, const WinePrograms& wine) {
  char pattern[] = NAMEFIT_BENCH_SCRATCH "/floors-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  c.dir = pattern;
  std::string loadBefore = load();

  std::vector<WholeRunRow> runs;
  std::vector<ScanRow> scans;
  bool right = true;
  for (Shape shape : kShapes) {
    runs.push_back(listCase(c, std::string("index, ") + shapeRow(shape) + ": 5,500 names over 64,081 lines of 60 bytes",
                            shape, scanEntries(), kScanLineBytes, right));
    scans.push_back(scanCase(c, shape, right));
  }
  runs.push_back(listCase(c, "worst case: 65,536 names that match nothing, 64,081 lines of 60 bytes, 14-byte tags FIDO__ and 8 digits",
                          Shape::sixBytePrefix, worstEntries(), kScanLineBytes, right));
  runs.push_back(listCase(c, "I/O: 65,536 names that match the first of 64,081 lines of 255 bytes", Shape::spread,
                          ioEntries(), kIoLineBytes, right));
  runs.push_back(realCase(c, "namefit-real: 2,000 names at random places over 2,000 lines of 48 bytes", "random", right));
  runs.push_back(realCase(c, "namefit-real: 2,000 names, all on line 1 of 2,000 lines of 48 bytes", "first", right));
  std::vector<CheckRow> checks;
  checks.push_back(checkAgainstRun(c, "worst case: 65,536 names that match nothing (65,536 lines to add)",
                                   Shape::sixBytePrefix, worstEntries(), kScanLineBytes, kShortCaseFactor * c.pairs, right));
  checks.push_back(checkAgainstRun(c, "tags of 8 capitals, first letters spread: 5,500 names, 500 to add", Shape::spread,
                                   scanEntries(), kScanLineBytes, kShortCaseFactor * c.pairs, right));
  std::system(("rm -rf '" + c.dir + "'").c_str());

  std::printf("\nWhole runs against the reference conversion and the I/O floor, medians of %d rounds of the three in turn,"
              " on %s, load average %s before and %s after:\n\n",
              kShortCaseFactor * c.pairs, machine().c_str(), loadBefore.c_str(), load().c_str());
  std::printf("| case | program | reference | program / reference (goal: at most 1.25x) | met |"
              " the same by CPU time | I/O floor | program / floor | reference / floor |"
              " private memory (goal: at most 2 MB over the heap) | met |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const WholeRunRow& r : runs)
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.what.c_str(), r.program.c_str(),
                r.reference.c_str(), r.againstReference.c_str(), r.met ? "yes" : "NO", r.cpuAgainstReference.c_str(),
                r.floor.c_str(), r.againstFloor.c_str(), r.referenceAgainstFloor.c_str(), r.memory.text.c_str(),
                r.memory.met ? "yes" : "NO");
  std::printf("\nThe program is namefit, or namefit-real where the row says so. The reference conversion\n"
              "(bench/reference_conversion.cpp) makes the program's CONTROL.ALT and console byte for byte as\n"
              "fast as the bench knows how; the I/O floor maps the inputs, writes a file of CONTROL.ALT's size\n"
              "and the console's bytes, and puts the file in place as the program does, looking at no line.\n"
              "The goal is judged by the wall clock; the ratio by CPU time (user and system) leaves out the\n"
              "waits a loaded machine adds, and the flushes' waits for the disk.\n");

  std::printf("\nThe scan alone (namefit-scan) on each shape's files, per line its lookups visit, against a loop\n"
              "over the same stored lines that looks only at each line's first byte, medians of %d pairs:\n\n",
              c.pairs);
  std::printf("| shape | scan | loop | ratio (goal: within 1.25x) | met | private memory (goal: at most 2 MB over the heap) | met |\n"
              "|---|---|---|---|---|---|---|\n");
  for (const ScanRow& r : scans)
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.what.c_str(), r.figure.c_str(), r.floor.c_str(),
                r.ratio.c_str(), r.met ? "yes" : "NO", r.memory.text.c_str(), r.memory.met ? "yes" : "NO");

  std::printf("\n`namefit --check` against a run of the same files, medians of %d alternate pairs:\n\n",
              kShortCaseFactor * c.pairs);
  std::printf("| case | check | run | ratio (goal: at most 1x a run) | met | private memory (goal: at most 2 MB over a run's"
              " own and 64 bytes a conference to add) | met |\n|---|---|---|---|---|---|---|\n");
  for (const CheckRow& r : checks)
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.what.c_str(), r.check.c_str(), r.run.c_str(), r.ratio.c_str(),
                r.met ? "yes" : "NO", r.memory.text.c_str(), r.memory.met ? "yes" : "NO");
  if (!right) std::printf("\nA run failed, or CONTROL.ALT, the console or a report was wrong: the figures mean nothing.\n");
  right = wineTable(c, wine) && right;
  return right ? 0 : 1;
}

}  // namespace

// The DOS programs' case: an echo list of 2,000 lines of 48 bytes (100,000
// bytes with their line ends), tags of 4 to 12 bytes as echo lists have them,
// and a packet of 2,000 conferences whose names are the tags of lines at
// random places (DIR/random) or all the first line's (DIR/first).
int writeDosCases(const std::string& dir) {
  constexpr uint32_t kDosLines = 2000, kDosLineBytes = 48;
  std::mt19937 random(18);
  std::vector<std::string> tags;
  std::set<std::string> seen;
  while (tags.size() < kDosLines) {
    std::string tag;
    for (uint32_t n = 2 + random() % 9; n > 0; --n) tag += static_cast<char>('A' + random() % 26);
    tag += "_-"[random() % 2];
    tag += "0123456789ABC"[random() % 13];
    if (seen.insert(tag).second) tags.push_back(tag);
  }
  for (const char* name : {"random", "first"}) {
    std::string leaf = dir + "/" + name;
    mkdir(dir.c_str(), 0777);
    mkdir(leaf.c_str(), 0777);
    std::ofstream list(leaf + "/CONFS.LST", std::ios::binary);
    for (uint32_t i = 0; i < kDosLines; ++i) {
      std::string line = tags[i] + " Echo area number " + std::to_string(i) + " of the network";
      line.resize(kDosLineBytes, ' ');
      list << line << "\r\n";
    }
    std::ofstream control(leaf + "/CONTROL.DAT", std::ios::binary);
    control << "BBS\r\nCity\r\nPhone\r\nSysop\r\n1,BBS\r\n01-01-2026,00:00:00\r\nUSER\r\n\r\n0\r\n0\r\n" << kDosLines - 1 << "\r\n";
    for (uint32_t k = 0; k < kDosLines; ++k)
      control << k + 1 << "\r\n" << tags[std::string(name) == "first" ? 0 : random() % kDosLines] << "\r\n";
    control << "HELLO\r\nBBSNEWS\r\nGOODBYE\r\n";
  }
  return 0;
}

int writeCases(const std::string& dir) {
  mkdir(dir.c_str(), 0777);
  for (Shape shape : kShapes) {
    std::string leaf = dir + "/" + shapeName(shape);
    mkdir(leaf.c_str(), 0777);
    writeList(leaf + "/CONFS.LST", shape, kScanLineBytes);
    writeControl(leaf + "/CONTROL.DAT", shape, scanEntries());
  }
  mkdir((dir + "/worst").c_str(), 0777);
  writeList(dir + "/worst/CONFS.LST", Shape::sixBytePrefix, kScanLineBytes);
  writeControl(dir + "/worst/CONTROL.DAT", Shape::sixBytePrefix, worstEntries());
  mkdir((dir + "/io").c_str(), 0777);
  writeList(dir + "/io/CONFS.LST", Shape::spread, kIoLineBytes);
  writeControl(dir + "/io/CONTROL.DAT", Shape::spread, ioEntries());
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--cases") return writeCases(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--dos-cases") return writeDosCases(argv[2]);
  if (argc == 4 && (std::string(argv[1]) == "--scan-floor" || std::string(argv[1]).rfind("--heap", 0) == 0))
    return childMain(argv[1], argv[2], argv[3]);
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  std::string linuxFolder = NAMEFIT_PROTECTED_MODE_PROGRAM;
  linuxFolder.erase(linuxFolder.rfind('/'));
  WinePrograms wine = {inPath("wine"), inPath("wineserver"), linuxFolder,
                       {NAMEFIT_WINDOWS_PROGRAMS, NAMEFIT_WINDOWS_I686_PROGRAMS}, {}};
  for (int k = 0; k < 2; ++k)
    if (!wine.folders[k].empty()) wine.empties[k] = wine.folders[k] + "/empty-program.exe";
  bool wineAlone = argc > 1 && std::string(argv[1]) == "--wine";
  int pairs = argc > 1 + wineAlone ? std::atoi(argv[1 + wineAlone]) : 11;
  Context context = {self, NAMEFIT_PROTECTED_MODE_PROGRAM, NAMEFIT_REAL_MODE_PROGRAM, NAMEFIT_SCAN_PROGRAM,
                     NAMEFIT_REFERENCE_PROGRAM, NAMEFIT_IO_FLOOR_PROGRAM, "", pairs > 0 ? pairs : 11};
  if (!wineAlone) return tableMain(context, wine);
  // Other builds' programs beside this one's empty programs: the figures before a change.
  if (argc > 3) wine.linuxFolder = argv[3];
  for (int k = 0; k < 2 && argc > 4 + k; ++k) wine.folders[k] = wine.empties[k].empty() ? "" : argv[4 + k];
  return wineTable(context, wine) ? 0 : 1;
}
