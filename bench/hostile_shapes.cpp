// The name index on lists and packets made to defeat a lookup, each beside a
// benign twin: the same packet over a list of the same size, or the same list
// with a packet of one name length. Each pair runs as whole processes in
// alternate rounds; the table gives the median cpu time (user and system) of
// each side and their ratio, which the goal holds within 2x; every
// CONTROL.ALT is checked against a plain scan made here.
//
// The shapes: the lines of today's hash that collide (bytes equal but for bit
// 0x20, which that hash cleared in every byte; keys built from the inverse of
// its multiplier, for a 64-bit and for a DOS build), a list one line past
// where the tables once stopped fitting beside it in the heap, fourteen name
// lengths over lines that share their first bytes; and the shapes built
// against this index: groups of six lines that share the first four bytes
// a walk looks at (each name walks all six and finds nothing), and every
// length's table in one pass over short lines that share a prefix, with many
// names of every length.
//
//   namefit_hostile --cases DIR [linux|real|dos]  writes DIR/SHAPE/{hostile,benign}
//   namefit_hostile --index DIR              prints what each case's index takes, and from where
//   namefit_hostile --time ROUNDS DIR COMMAND...  the table for one program (a DOS program: dosbox ...)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/case_runs.h"
#include "bench/program_load.h"
#include "converter/description_list.h"
#include "converter/name_index.h"
#include "converter/name_matching.h"
#include "platform/index_memory.h"
#include "platform/profile.h"

namespace {

using bench::caseFolders;
using bench::median;
using bench::readWhole;

using Lines = std::vector<std::string>;

struct Side {
  Lines lines;
  Lines names;
};

struct Case {
  std::string name;  ///< the folder
  std::string what;  ///< the table's row
  Side hostile, benign;
};

std::mt19937 random(27);

std::string capitals(uint32_t count) {
  std::string bytes;
  for (uint32_t i = 0; i < count; ++i) bytes += static_cast<char>('A' + random() % 26);
  return bytes;
}

// Lines of distinct tags from `tag`, each padded to `width` bytes.
Lines distinctLines(uint32_t count, uint32_t width, std::string (*tag)(uint32_t)) {
  Lines lines;
  std::set<std::string> seen;
  for (uint32_t i = 0; lines.size() < count; ++i) {
    std::string line = tag(i);
    line.resize(width, ' ');
    if (seen.insert(line).second) lines.push_back(line);
  }
  return lines;
}

// ---- Today's hash, and keys built to collide under it: its multiplier's
// inverse turns the hash wanted into the key's words, bit 0x20 of every byte
// cleared, which any line may set again (CR, LF and 1Ah become other bytes).
template <typename Word>
Word inverseOf(Word odd) {
  Word inverse = odd;  // Newton's iteration: correct bits double each step
  for (int i = 0; i < 6; ++i) inverse *= static_cast<Word>(2 - odd * inverse);
  return inverse;
}

template <typename Word>
constexpr Word kCaseBits = static_cast<Word>(0x2020202020202020ull);

template <typename Word>
bool hasNoCaseBit(Word word, uint32_t bytes) {
  Word mask = bytes == sizeof(Word) ? ~Word{0} : static_cast<Word>((Word{1} << (8 * bytes)) - 1);
  return (word & kCaseBits<Word> & mask) == 0 && (word & ~mask) == 0;
}

std::string bytesOfWord(uint64_t word, uint32_t bytes) {
  std::string line;
  for (uint32_t i = 0; i < bytes; ++i, word >>= 8) {
    char c = static_cast<char>(word & 0xFF);
    if (c == '\r' || c == '\n' || c == '\x1A') c = static_cast<char>(c | 0x20);
    line += c;
  }
  return line;
}

// 8-byte lines whose one 64-bit word has one hash's top 32 bits.
Lines collidingUnder64BitHash(uint32_t count) {
  const uint64_t multiplier = 0x9E3779B97F4A7C15ull, inverse = inverseOf(multiplier);
  Lines lines;
  for (uint64_t low = 0; lines.size() < count; ++low) {
    uint64_t key = (uint64_t{0x12345678} << 32 | low) * inverse;
    if (hasNoCaseBit(key, 8)) lines.push_back(bytesOfWord(key, 8));
  }
  return lines;
}

// DOS: 7-byte lines (two 32-bit words, the second of three bytes) or 8-byte
// ones, of one 32-bit hash: ((w0 * M) + w1) * M.
Lines collidingUnder32BitHash(uint32_t count, uint32_t bytes) {
  const uint32_t multiplier = 0x9E3779B1u, inverse = inverseOf(multiplier), wanted = 0x12345678u;
  Lines lines;
  for (uint32_t first = 0x01010101; lines.size() < count; ++first) {
    if (!hasNoCaseBit(first, 4)) continue;
    uint32_t second = wanted * inverse - first * multiplier;
    if (hasNoCaseBit(second, bytes - 4)) lines.push_back(bytesOfWord(first, 4) + bytesOfWord(second, bytes - 4));
  }
  return lines;
}

// Every string of 14 bytes over @ and ` (0x40, 0x60): one key to a hash that
// clears 0x20 of every byte, while no two of them ever match the same name.
Lines caseTwins() {
  Lines lines;
  for (uint32_t bits = 0; bits < (1u << 14); ++bits) {
    std::string line;
    for (uint32_t at = 0; at < 14; ++at) line += (bits >> at & 1) ? '`' : '@';
    lines.push_back(line);
  }
  return lines;
}

Lines randomLines(uint32_t count, uint32_t width) {
  return distinctLines(count, width, [](uint32_t) { return capitals(14); });
}

std::string zoneTag(uint32_t i) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "ZONE1_NET%05u", i);
  return tag;
}

Lines zoneLines(uint32_t count, uint32_t width) {
  Lines lines;
  for (uint32_t i = 0; i < count; ++i) {
    std::string line = zoneTag(i) + " Zone one, net " + std::to_string(i);
    line.resize(width, '.');
    lines.push_back(line);
  }
  return lines;
}

// Names at random lines of the list, in either case.
Lines namesAt(const Lines& lines, uint32_t count, uint32_t length) {
  Lines names;
  for (uint32_t k = 0; k < count; ++k) {
    std::string name = lines[random() % lines.size()].substr(0, length);
    if (k % 2) std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c); });
    names.push_back(name);
  }
  return names;
}

// One name of each length from 1 to 14, cut from one line of the list; the
// benign twin: fourteen names of one length.
Lines everyLength(const Lines& lines) {
  Lines names;
  for (uint32_t length = 1; length <= 14; ++length) names.push_back(lines[(length * 4567) % lines.size()].substr(0, length));
  return names;
}

// Groups of six lines that share their first four bytes, spread over the
// list; a name of six bytes that shares a group's four walks all six, the
// most a walk takes without giving up once a line of another group in the
// same bucket has the same tag. The first name, of another length, makes its
// own table first.
Case groupsOfSix(uint32_t lines, uint32_t names) {
  Case c = {"groups-of-six", "", {}, {}};
  uint32_t groups = lines / 6;
  std::vector<std::string> keys;
  std::set<std::string> seen;
  while (keys.size() < groups) {
    std::string key = capitals(4);
    if (seen.insert(key).second) keys.push_back(key);
  }
  for (uint32_t i = 0; i < groups * 6; ++i) c.hostile.lines.push_back(keys[i % groups] + std::to_string(i / groups) + "x group");
  c.benign.lines = distinctLines(groups * 6, 12, [](uint32_t) { return capitals(5) + "x group"; });
  c.hostile.names.push_back(c.hostile.lines[0].substr(0, 12));
  for (uint32_t k = 1; k < names; ++k) c.hostile.names.push_back(keys[random() % groups] + "8x");
  c.benign.names = c.hostile.names;
  return c;
}

// Short lines that share their first four bytes: every length's table, in
// one pass over them, and names of every length (most match nothing).
Case everyTableAtOnce(uint32_t lines, uint32_t names) {
  Case c = {"every-table-at-once", "", {}, {}};
  c.hostile.lines = distinctLines(lines, 14, [](uint32_t) { return "ZONE" + capitals(10); });
  c.benign.lines = randomLines(lines, 14);
  for (uint32_t k = 0; k < names; ++k) {
    uint32_t length = 1 + k % 14;
    std::string name = c.hostile.lines[random() % lines].substr(0, length);
    if (k % 3) name.back() = '@';
    c.hostile.names.push_back(name);
  }
  c.benign.names = c.hostile.names;
  return c;
}

std::string grouped(uint32_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// The protected-mode profile's (namefit, namefit.exe), and the real-mode
// one's (namefit-real): lists its heap holds, and its own edge: it holds
// 6,254 lines of 40 bytes, and today's tables of one length stop fitting
// beside them at 5,568.
std::vector<Case> linuxCases(bool realMode) {
  std::vector<Case> cases;
  const uint32_t full = converter::kMaxDescriptionLines;
  Lines twins = caseTwins();
  cases.push_back({"case-twins", "every 14-byte string over @ and ` (16,384 lines), 1 name",
                   {twins, {twins.back()}}, {randomLines(twins.size(), 14), {twins.back()}}});
  Lines crafted = collidingUnder64BitHash(realMode ? 16000 : full);
  cases.push_back({"colliding-keys", grouped(static_cast<uint32_t>(crafted.size())) + " 8-byte keys of one hash (today's 64-bit one), 1 name",
                   {crafted, {crafted.back()}}, {randomLines(crafted.size(), 8), {crafted.back()}}});
  Lines edge = realMode ? zoneLines(5569, 40) : zoneLines(62932, 255);
  Lines edgeNames = namesAt(edge, realMode ? 2000 : 20000, 14);
  cases.push_back({"memory-edge", realMode ? "5,569 lines of 40 bytes (5,568), 2,000 names" : "62,932 lines of 255 bytes (62,931), 20,000 names",
                   {edge, edgeNames}, {Lines(edge.begin(), edge.end() - 1), edgeNames}});
  Lines zones = zoneLines(realMode ? 5000 : full, 30);
  Lines oneLength(14, zones[4567].substr(0, 14));
  cases.push_back({"fourteen-lengths", grouped(static_cast<uint32_t>(zones.size())) + " lines that begin ZONE, 14 names of 14 lengths (of one)",
                   {zones, everyLength(zones)}, {zones, oneLength}});
  Case groups = groupsOfSix(realMode ? 6000 : full, 65536);
  groups.what = "groups of 6 lines sharing 4 bytes (" + grouped(static_cast<uint32_t>(groups.hostile.lines.size())) +
                " lines), 65,536 names that walk all 6";
  cases.push_back(groups);
  Case atOnce = everyTableAtOnce(realMode ? 10000 : full, 65536);
  atOnce.what = grouped(static_cast<uint32_t>(atOnce.hostile.lines.size())) + " 14-byte lines that begin ZONE, 65,536 names of every length";
  cases.push_back(atOnce);
  return cases;
}

// The DOS programs' shapes, of a size a DOS run takes in seconds.
std::vector<Case> dosCases() {
  std::vector<Case> cases;
  Lines sevens = collidingUnder32BitHash(16000, 7);
  cases.push_back({"colliding-7", "16,000 7-byte keys of one hash (today's DOS one), 1 name",
                   {sevens, {sevens.back()}}, {randomLines(sevens.size(), 7), {sevens.back()}}});
  Lines eights = collidingUnder32BitHash(2000, 8);
  cases.push_back({"colliding-8", "2,000 8-byte keys of one hash (today's DOS one), 1 name",
                   {eights, {eights.back()}}, {randomLines(eights.size(), 8), {eights.back()}}});
  Lines twins = caseTwins();
  cases.push_back({"case-twins", "every 14-byte string over @ and ` (16,384 lines), 1 name",
                   {twins, {twins.back()}}, {randomLines(twins.size(), 14), {twins.back()}}});
  Lines edge = distinctLines(6000, 40, [](uint32_t) { return capitals(4 + random() % 9) + " echo"; });
  cases.push_back({"memory-edge", "6,000 lines of 40 bytes, 2,000 names at random places (all on line 1)",
                   {edge, namesAt(edge, 2000, 14)}, {edge, Lines(2000, edge[0].substr(0, edge[0].find(' ')))}});
  for (std::string& name : cases.back().hostile.names) name = name.substr(0, name.find(' '));
  Lines zones = zoneLines(2000, 30);
  cases.push_back({"fourteen-lengths", "2,000 lines that begin ZONE, 14 names of 14 lengths (of one)",
                   {zones, everyLength(zones)}, {zones, Lines(14, zones[567].substr(0, 14))}});
  Case groups = groupsOfSix(2000, 2000);
  groups.what = "groups of 6 lines sharing 4 bytes (1,998 lines), 2,000 names that walk all 6";
  cases.push_back(groups);
  Case atOnce = everyTableAtOnce(2000, 2000);
  atOnce.what = "2,000 14-byte lines that begin ZONE, 2,000 names of every length";
  cases.push_back(atOnce);
  return cases;
}

// ---- The files.

void writeList(const std::string& path, const Lines& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

void writeControl(const std::string& path, const Lines& names) {
  std::ofstream out(path, std::ios::binary);
  out << "BBS\r\nCity\r\nPhone\r\nSysop\r\n1,BBS\r\n01-01-2026,00:00:00\r\nUSER\r\n\r\n0\r\n0\r\n" << names.size() - 1 << "\r\n";
  for (size_t i = 0; i < names.size(); ++i) out << i + 1 << "\r\n" << names[i] << "\r\n";
  out << "HELLO\r\n";
}

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// What CONTROL.ALT must hold past its 11 header lines, by the rule itself:
// each name's first line.
void writeExpected(const std::string& path, const Side& side) {
  std::map<size_t, std::map<std::string, size_t>> firstOf;  // by length, each folded prefix's first line
  for (const std::string& name : side.names) firstOf[std::min<size_t>(name.size(), 14)];
  for (auto& [length, first] : firstOf)
    for (size_t i = 0; i < side.lines.size(); ++i)
      if (side.lines[i].size() >= length) {
        std::string prefix = side.lines[i].substr(0, length);
        std::transform(prefix.begin(), prefix.end(), prefix.begin(), folded);
        first.emplace(prefix, i);
      }
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < side.names.size(); ++i) {
    std::string key = side.names[i].substr(0, 14);
    std::transform(key.begin(), key.end(), key.begin(), folded);
    const auto& first = firstOf[key.size()];
    auto found = first.find(key);
    out << i + 1 << "\r\n" << (found == first.end() ? side.names[i] : side.lines[found->second]) << "\r\n";
  }
  out << "HELLO\r\n";
}

// Beside the cases, a run that does next to nothing (an empty list, one
// name): the start and end of a process, which --wall-less-empty takes off.
bool writeCases(const std::string& dir, const std::vector<Case>& cases) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::perror(dir.c_str());
    return false;
  }
  std::string empty = dir + "/.empty";
  mkdir(empty.c_str(), 0777);
  writeList(empty + "/CONFS.LST", {});
  writeControl(empty + "/CONTROL.DAT", {"X"});
  for (const Case& c : cases) {
    std::string folder = dir + "/" + c.name;
    mkdir(folder.c_str(), 0777);
    std::ofstream(folder + "/WHAT") << c.what << "\n";
    for (const char* side : {"hostile", "benign"}) {
      const Side& s = std::string(side) == "hostile" ? c.hostile : c.benign;
      std::string leaf = folder + "/" + side;
      mkdir(leaf.c_str(), 0777);
      writeList(leaf + "/CONFS.LST", s.lines);
      writeControl(leaf + "/CONTROL.DAT", s.names);
      writeExpected(leaf + "/EXPECTED.ALT", s);
    }
  }
  return true;
}

std::string pastTheHeader(const std::string& control) {
  size_t at = 0;
  for (int line = 0; line < 11 && at != std::string::npos; ++line) at = control.find('\n', at) + 1;
  return at == 0 || at > control.size() ? "" : control.substr(at);
}

// ---- The index of each case, loaded as the program loads it (protected mode).

Lines namesOf(const std::string& folder) {
  std::ifstream control(folder + "/CONTROL.DAT", std::ios::binary);
  std::string line;
  Lines names;
  for (int i = 0; i < 11; ++i) std::getline(control, line);
  while (std::getline(control, line) && std::getline(control, line)) {
    line.pop_back();  // CR
    names.push_back(line);
  }
  return names;
}

/// With --index-time: the index's own work, the list loaded once: the tables
/// made and every name looked up, again and again; its milliseconds instead.
int indexRepeats = 0;

std::string indexOf(const std::string& folder) {
  bench::loadAsTheProgramDoes(folder + "/CONFS.LST", platform::kProtectedModeProfile);
  Lines names = namesOf(folder);
  auto lookUpAll = [&] {
    for (const std::string& name : names) {
      textio::TextView found;
      converter::findDescription({reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size())}, found);
    }
  };
  lookUpAll();
  if (indexRepeats > 0) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < indexRepeats; ++r) {
      platform::setUpIndexMemory();
      converter::prepareNameIndex();
      lookUpAll();
    }
    double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3 / indexRepeats;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f ms", ms);
    return text;
  }
  converter::NameIndexUse use = converter::nameIndexUse();
  platform::IndexMemoryUse memory = platform::indexMemoryUse();
  std::string keys;
  for (uint32_t length = 1; length <= converter::kMatchWidth; ++length)
    if (use.keyLengths >> length & 1) keys += (keys.empty() ? "" : ",") + std::to_string(length);
  char text[200];
  std::snprintf(text, sizeof text, "%u tables (keyed on %s bytes), %u passes, %.0f KB (%s)", use.tables, keys.c_str(),
                use.passes, use.tableBytes / 1e3, memory.heapBytes ? "some in the heap" : "beside the heap");
  return text;
}

// ---- Whole processes.

struct Run {
  double cpuSeconds;
  bool right;
  int status;  ///< the exit status, or -1
};

Run runIn(const std::string& folder, const std::vector<std::string>& command) {
  unlink((folder + "/CONTROL.ALT").c_str());
  bench::ProcessRun run = bench::runInFolder(folder, command);
  bool right = run.exited && pastTheHeader(readWhole(folder + "/CONTROL.ALT")) == readWhole(folder + "/EXPECTED.ALT");
  return {run.cpuSeconds, right, run.status};
}

// The cpu time `perf stat -x, -e task-clock -o FILE` wrote, in seconds: the
// milliseconds its task-clock line begins with.
double perfSeconds(const std::string& file) {
  std::istringstream lines(readWhole(file));
  for (std::string line; std::getline(lines, line);)
    if (line.find(",task-clock,") != std::string::npos) return std::atof(line.c_str()) / 1e3;
  return 0;
}

// COMMAND is run in each case's folders, {} in its words replaced by the
// folder. Its cpu time; with "--perf-less-empty" first, the cpu time it has
// perf write to {}/perf.txt, less that of the same in DIR/.empty (wine, whose
// Windows process is none the waiting one waits for, but one perf follows:
// the start and end of a Windows process taken off); with "--printed"
// first, the seconds it prints (bench/dosbox_time.sh: dosbox's own clock,
// an empty run already taken off).
int timeCases(int rounds, const std::string& dir, std::vector<std::string> command) {
  bool printed = !command.empty() && command[0] == "--printed";
  bool lessEmpty = !command.empty() && command[0] == "--perf-less-empty";
  if (printed || lessEmpty) command.erase(command.begin());
  auto with = [&](const std::string& folder) {
    std::vector<std::string> words = command;
    for (std::string& word : words)
      for (size_t at; (at = word.find("{}")) != std::string::npos;) word.replace(at, 2, folder);
    return words;
  };
  const std::string emptyFolder = dir + "/.empty";
  std::vector<double> empties;
  if (lessEmpty) runIn(emptyFolder, with(emptyFolder));  // the first start of a process is slower than the rest
  std::printf("| shape | hostile | benign | ratio | right |\n|---|---:|---:|---:|---|\n");
  bool allRight = true;
  for (const std::string& name : caseFolders(dir)) {
    std::string folder = dir + "/" + name;
    std::string what = readWhole(folder + "/WHAT");
    if (what.empty()) continue;
    what.pop_back();
    std::vector<double> hostile, benign;
    bool right = true;
    std::string wrong;
    for (int r = 0; r < rounds; ++r) {
      // Each round's own empty run beside it, the load being what it is then.
      double empty = 0;
      if (lessEmpty) {
        runIn(emptyFolder, with(emptyFolder));
        empty = perfSeconds(emptyFolder + "/perf.txt");
      }
      empties.push_back(empty);
      for (const char* side : {"hostile", "benign"}) {
        std::string leaf = folder + "/" + side;
        Run run = runIn(leaf, with(leaf));
        double seconds = printed     ? std::atof(readWhole(leaf + "/console.txt").c_str())
                         : lessEmpty ? perfSeconds(leaf + "/perf.txt") - empty
                                     : run.cpuSeconds;
        if (!run.right && wrong.empty()) wrong = std::string(" (") + side + ": status " + std::to_string(run.status) + ")";
        right = right && run.right && (lessEmpty || seconds > 0);
        (std::string(side) == "hostile" ? hostile : benign).push_back(seconds);
      }
    }
    double h = median(hostile), b = median(benign);
    char ratio[64] = "- (within the empty run's spread)";
    if (h > 0 && b > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", h / b);
    std::printf("| %s | %.4f s | %.4f s | %s | %s |\n", what.c_str(), h, b, ratio, right ? "yes" : ("NO" + wrong).c_str());
    std::fflush(stdout);
    allRight = allRight && right;
  }
  if (lessEmpty) std::printf("\n(each round's empty run taken off: %.3f s, the median)\n", median(empties));
  return allRight ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--cases") {
    std::string kind = args.size() > 2 ? args[2] : "linux";
    return writeCases(args[1], kind == "dos" ? dosCases() : linuxCases(kind == "real")) ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == "--index-time") {
    indexRepeats = std::atoi(args[2].c_str());
    args.pop_back();
    args[0] = "--index";
  }
  if (args.size() == 2 && args[0] == "--index") {
    for (const std::string& name : caseFolders(args[1]))
      for (const char* side : {"hostile", "benign"})
        std::printf("%s %s: %s\n", name.c_str(), side, indexOf(args[1] + "/" + name + "/" + side).c_str());
    return 0;
  }
  if (args.size() >= 4 && args[0] == "--time")
    return timeCases(std::atoi(args[1].c_str()), args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  std::fprintf(stderr, "usage: namefit_hostile --cases DIR [linux|dos] | --index DIR | --time ROUNDS DIR COMMAND...\n");
  return 2;
}
