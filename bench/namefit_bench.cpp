// Benchmarks: line input throughput, a name that matches nothing over a full
// list through the index and through the scan, and a whole conversion of a
// full list against a large packet.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/name_matching.h"
#include "platform/heap.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "textio/console.h"
#include "textio/io_status.h"
#include "textio/line_input.h"

namespace {

struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/namefit-bench-XXXXXX";
    root = mkdtemp(pattern);
  }
  ~Scratch() { std::system(("rm -rf '" + root + "'").c_str()); }
  std::string path(const std::string& leaf) const { return root + "/" + leaf; }
  std::string root;
};

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

textio::TextView viewOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size())};
}

// A full list: 64081 lines of a tag and a description, about 3 MB.
std::string fullList() {
  std::string list;
  char line[96];
  for (uint32_t i = 0; i < converter::kMaxDescriptionLines; ++i) {
    snprintf(line, sizeof line, "TAG%05u      Conference number %u of a very large network\r\n", i, i);
    list += line;
  }
  return list;
}

void BM_ReadLines(benchmark::State& state) {
  Scratch dir;
  std::string bytes = fullList();
  const std::string list = dir.path("list");
  writeFile(list, bytes);
  static uint8_t buffer[converter::kFileBufferSize];
  for (auto _ : state) {
    textio::LineFile file = {};
    textio::bindFile(file, viewOf(list), buffer, sizeof buffer);
    textio::openForReading(file);
    textio::BoundedText<255> line;
    while (!textio::atEnd(file)) {
      textio::readLine(file, line);
      textio::skipLine(file);
    }
    textio::closeFile(file);
    benchmark::DoNotOptimize(line.length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// A name that matches nothing: one probe of the index, or all 64081 lines of
// the scan (the index's table for the name's length is built before the timing).
void BM_FindDescriptionMiss(benchmark::State& state, converter::LookupPath path) {
  Scratch dir;
  writeFile(dir.path("CONFS.LST"), fullList());
  platform::selectProfile(platform::kProtectedModeProfile);
  platform::setUpHeap();
  platform::posix::systemCalls.write = [](int fd, const void* bytes, size_t count) -> ssize_t {
    return fd == 1 ? static_cast<ssize_t>(count) : ::write(fd, bytes, count);
  };
  textio::openConsole();
  static uint8_t buffer[converter::kFileBufferSize];
  converter::loadDescriptions(viewOf(dir.path("CONFS.LST")), buffer);
  platform::posix::restoreSystemCalls();
  converter::chooseLookupPath(path);
  std::string name = "TAXES";  // shares its first two bytes with every line
  textio::TextView found;
  converter::findDescription(viewOf(name), found);
  for (auto _ : state) benchmark::DoNotOptimize(converter::findDescription(viewOf(name), found));
  converter::chooseLookupPath(converter::LookupPath::indexWhereItFits);
  if (path == converter::LookupPath::scanOnly)
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * converter::kMaxDescriptionLines));
}
BENCHMARK_CAPTURE(BM_FindDescriptionMiss, index, converter::LookupPath::indexWhereItFits)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_FindDescriptionMiss, scan, converter::LookupPath::scanOnly)->Unit(benchmark::kMicrosecond);

// The whole program: a full list and a packet of 1000 conferences, half of
// which find no description.
void BM_ConvertLargePacket(benchmark::State& state) {
  Scratch dir;
  writeFile(dir.path("CONFS.LST"), fullList());
  std::string control = "BBS\r\nCity\r\nPhone\r\nSysop\r\n1,BBS\r\n01-01-2026,00:00:00\r\nUSER\r\n\r\n0\r\n0\r\n999\r\n";
  for (int i = 0; i < 1000; ++i)
    control += std::to_string(i) + "\r\n" + (i % 2 ? "NOTHING" + std::to_string(i) : "tag" + std::to_string(i * 64)) + "\r\n";
  control += "HELLO\r\nBBSNEWS\r\nGOODBYE\r\n";
  writeFile(dir.path("CONTROL.DAT"), control);
  const char* program = NAMEFIT_PROTECTED_MODE_PROGRAM;
  for (auto _ : state) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      if (chdir(dir.root.c_str()) != 0) _exit(251);
      execl(program, program, "CONFS.LST", nullptr);
      _exit(252);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) state.SkipWithError("the conversion failed");
  }
}
BENCHMARK(BM_ConvertLargePacket)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
