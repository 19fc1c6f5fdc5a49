// What --check costs beside a run of the same files, on the shapes that make
// it work hardest: every conference one to add, in the packet's order of the
// list (sorted) and shuffled (a packet lists its conferences by number, not
// by name), the spread shape (a few to add among many found), and a list of
// pitfalls (each name gets a longer word's line, its own the next). Each case
// is run as whole processes in alternate pairs, the check and the run; the
// table gives the median of each side and their ratio, which the goal holds
// at 1x; every report's last line and status are checked.
//
//   namefit_check_cost --cases DIR linux|dos   writes DIR/CASE/{CONFS.LST,CONTROL.DAT,WHAT,LAST}
//   namefit_check_cost --time ROUNDS DIR OPTION [--printed] COMMAND...
//       COMMAND is run in each case's folder, {} in its words replaced by the
//       folder; a word {check} is OPTION (the check's) on the check's side
//       and left out on the run's. Its cpu time; with --printed, the seconds it
//       prints (bench/dosbox_time.sh), its status in {}/STATUS.TXT and its
//       console in {}/CONSOLE.TXT.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/case_runs.h"

namespace {

using bench::caseFolders;
using bench::median;
using bench::readWhole;

using Lines = std::vector<std::string>;

struct Case {
  std::string name;  ///< the folder
  std::string what;  ///< the table's row
  Lines lines, names;
  std::string last;  ///< the report's last line
};

std::string padded(std::string tag, uint32_t i, uint32_t bytes) {
  std::string line = tag + "      Conference " + std::to_string(i) + " of a very large network";
  line.resize(bytes, '.');
  return line;
}

std::string numbered(const char* prefix, uint32_t i) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "%s%08u", prefix, i);
  return tag;
}

// Eight capitals, different for every line, the first spread over the alphabet.
std::string spreadTag(uint32_t i) {
  uint32_t mixed = (i * 2654435761u) >> 9;
  std::string tag(8, 'A');
  tag[0] = static_cast<char>('A' + mixed % 26);
  for (int at = 4, rest = static_cast<int>(i); at >= 1; --at, rest /= 26) tag[at] = static_cast<char>('A' + rest % 26);
  for (int at = 5; at < 8; ++at) tag[at] = static_cast<char>('A' + (mixed >> (at * 4)) % 26);
  return tag;
}

std::string count(const char* what, size_t n) { return "To do: " + std::to_string(n) + what; }

std::string grouped(size_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// Lines FIDO__ and eight digits; names FIDO_9 and eight, which none begins with.
Case toAdd(uint32_t lines, uint32_t names, uint32_t bytes, bool shuffled) {
  Case c = {shuffled ? "shuffled" : "sorted", "", {}, {}, count(" to add.", names)};
  for (uint32_t i = 0; i < lines; ++i) c.lines.push_back(padded(numbered("FIDO__", i), i, bytes));
  for (uint32_t i = 0; i < names; ++i) c.names.push_back(numbered("FIDO_9", i));
  if (shuffled) std::shuffle(c.names.begin(), c.names.end(), std::mt19937(28));
  c.what = grouped(names) + " names that match nothing over " + grouped(lines) + " lines of " + grouped(bytes) +
           " bytes, " + (shuffled ? "shuffled" : "in order");
  return c;
}

// Names that find lines at random places, every eleventh one to add.
Case spread(uint32_t lines, uint32_t hits, uint32_t bytes) {
  Case c = {"spread", "", {}, {}, ""};
  for (uint32_t i = 0; i < lines; ++i) c.lines.push_back(padded(spreadTag(i), i, bytes));
  std::mt19937 random(18);
  uint32_t misses = 0;
  for (uint32_t k = 0; k < hits; ++k) {
    c.names.push_back(spreadTag(random() % lines));
    if (k % 10 == 9) {
      std::string miss = spreadTag(k);
      miss[1] = '9';
      c.names.push_back(miss);
      ++misses;
    }
  }
  c.last = count(" to add.", misses);
  c.what = "tags of 8 capitals, first letters spread: " + grouped(hits + misses) + " names, " + grouped(misses) +
           " to add, over " + grouped(lines) + " lines of " + grouped(bytes) + " bytes";
  return c;
}

// Pairs of lines: a longer word first (the tag and X), the name's own next.
Case pitfalls(uint32_t lines, uint32_t bytes) {
  Case c = {"pitfalls", "", {}, {}, ""};
  for (uint32_t i = 0; i + 1 < lines; i += 2) {
    std::string tag = spreadTag(i / 2);
    c.lines.push_back(padded(tag + "X", i, bytes));
    c.lines.push_back(padded(tag, i + 1, bytes));
    c.names.push_back(tag);
  }
  c.last = count(" to move up.", c.names.size());
  c.what = grouped(c.names.size()) + " names that get a longer word's line, their own the next, over " +
           grouped(c.lines.size()) + " lines of " + grouped(bytes) + " bytes";
  return c;
}

std::vector<Case> cases(bool dos) {
  if (dos) return {toAdd(2000, 2000, 48, false), toAdd(2000, 2000, 48, true), spread(2000, 1800, 48), pitfalls(2000, 48)};
  return {toAdd(64081, 65536, 60, false), toAdd(64081, 65536, 60, true), spread(64081, 5000, 60), pitfalls(64081, 60)};
}

void writeFiles(const std::string& folder, const Case& c) {
  std::ofstream list(folder + "/CONFS.LST", std::ios::binary);
  for (const std::string& line : c.lines) list << line << "\r\n";
  std::ofstream control(folder + "/CONTROL.DAT", std::ios::binary);
  control << "BBS\r\nCity\r\nPhone\r\nSysop\r\n1,BBS\r\n01-01-2026,00:00:00\r\nUSER\r\n\r\n0\r\n0\r\n"
          << c.names.size() - 1 << "\r\n";
  for (size_t i = 0; i < c.names.size(); ++i) control << i + 1 << "\r\n" << c.names[i] << "\r\n";
  control << "HELLO\r\n";
  std::ofstream(folder + "/WHAT") << c.what << "\n";
  std::ofstream(folder + "/LAST") << c.last << "\n";
}

bool writeCases(const std::string& dir, bool dos) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::perror(dir.c_str());
    return false;
  }
  for (const Case& c : cases(dos)) {
    std::string folder = dir + "/" + c.name;
    mkdir(folder.c_str(), 0777);
    writeFiles(folder, c);
  }
  return true;
}

std::string lastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t at = text.rfind('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

constexpr int kSomethingToDo = 250;

int timeCases(int rounds, const std::string& dir, const std::string& option, std::vector<std::string> command) {
  bool printed = !command.empty() && command[0] == "--printed";
  if (printed) command.erase(command.begin());
  auto with = [&](const std::string& folder, bool check) {
    std::vector<std::string> words;
    for (std::string word : command) {
      if (word == "{check}" && !check) continue;
      if (word == "{check}") word = option;
      for (size_t at; (at = word.find("{}")) != std::string::npos;) word.replace(at, 2, folder);
      words.push_back(word);
    }
    return words;
  };
  std::printf("| case | check | run | check / run (goal: at most 1x) | met | right |\n|---|---:|---:|---:|---|---|\n");
  bool allRight = true;
  for (const std::string& name : caseFolders(dir)) {
    std::string folder = dir + "/" + name;
    std::string what = lastLine(readWhole(folder + "/WHAT"));
    std::string last = lastLine(readWhole(folder + "/LAST"));
    std::vector<double> checks, runs, ratios;
    bool right = true;
    for (int r = 0; r < rounds; ++r) {
      double seconds[2];
      for (int turn = 0; turn < 2; ++turn) {
        bool check = (turn + r) % 2 == 0;  // each side first in every other round
        bench::ProcessRun run = bench::runInFolder(folder, with(folder, check));
        int status = printed ? std::atoi(readWhole(folder + "/STATUS.TXT").c_str()) : run.status;
        std::string console = readWhole(folder + (printed ? "/CONSOLE.TXT" : "/console.txt"));
        seconds[check] = printed ? std::atof(readWhole(folder + "/console.txt").c_str()) : run.cpuSeconds;
        right = right && (!printed || run.status == 0) && seconds[check] > 0 &&
                (check ? status == kSomethingToDo && lastLine(console) == last : status == 0);
      }
      checks.push_back(seconds[1]);
      runs.push_back(seconds[0]);
      ratios.push_back(seconds[1] / seconds[0]);
    }
    double ratio = median(ratios);
    std::printf("| %s | %.4f s | %.4f s | %.2fx | %s | %s |\n", what.c_str(), median(checks), median(runs), ratio,
                ratio <= 1.0 ? "yes" : "NO", right ? "yes" : "NO");
    std::fflush(stdout);
    allRight = allRight && right;
  }
  return allRight ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--cases") return writeCases(args[1], args[2] == "dos") ? 0 : 1;
  if (args.size() >= 5 && args[0] == "--time")
    return timeCases(std::atoi(args[1].c_str()), args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
  std::fprintf(stderr, "usage: namefit_check_cost --cases DIR linux|dos | --time ROUNDS DIR OPTION COMMAND...\n");
  return 2;
}
