// The name index against the scan over arbitrary lists and names: every name
// must find the same stored line both ways (the same line, not an equal one),
// in both profiles.
//
// Input: a flags byte (bit 0: protected mode; bit 1: bytes taken as they are,
// else through a small alphabet, so that lines share prefixes and differ by
// letter case; bit 2: little memory beside the heap, so that tables lie in
// both; the whole byte: the run's seed), then the list; a zero byte, then the
// names. In the list, a byte whose value is 31 modulo 32 ends a line; in the
// names, each byte of that kind ends a name.
#include <string>
#include <vector>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/name_matching.h"
#include "fuzz/jump_end.h"
#include "fuzz/memory_files.h"
#include "platform/heap.h"
#include "platform/index_memory.h"
#include "platform/profile.h"
#include "platform/run_seed.h"
#include "textio/console.h"
#include "textio/io_status.h"

namespace {

// Letters of both cases, the bytes beside the case bit that never fold, blanks,
// digits and code page 437 bytes that differ by 0x20.
const std::string kAlphabet = "aAbBzZ@[`{ _0\x84\x8E\xC1\xE1\xFA\xDA\x7F";

struct Input {
  bool protectedMode;
  bool littleBesideTheHeap;
  uint8_t seed;
  std::string list;
  std::vector<std::string> names;
};

bool endsAPart(uint8_t byte) { return byte % 32 == 31; }

Input decode(const uint8_t* data, size_t size) {
  Input input = {static_cast<bool>(data[0] & 1), static_cast<bool>(data[0] & 4), data[0], "", {""}};
  bool raw = data[0] & 2;
  size_t at = 1;
  for (; at < size && data[at] != 0; ++at) {
    uint8_t byte = data[at];
    if (endsAPart(byte)) input.list += "\r\n";
    else input.list += raw ? static_cast<char>(byte) : kAlphabet[byte % kAlphabet.size()];
  }
  for (++at; at < size; ++at) {
    uint8_t byte = data[at];
    if (endsAPart(byte)) input.names.emplace_back();
    else input.names.back() += raw ? static_cast<char>(byte) : kAlphabet[byte % kAlphabet.size()];
  }
  return input;
}

const Input* current;

const uint8_t* found(converter::LookupPath path, const std::string& name) {
  converter::chooseLookupPath(path);
  textio::TextView description = {nullptr, 0};
  textio::TextView view = {reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size())};
  return converter::findDescription(view, description) ? description.bytes : nullptr;
}

// Loads the list as the run sequence does, then asks for every name both ways.
void compareBothWays() {
  platform::selectProfile(current->protectedMode ? platform::kProtectedModeProfile : platform::kRealModeProfile);
  platform::setUpHeap();
  platform::limitIndexMemory(current->littleBesideTheHeap ? 24000 : ~0u);  // the hash's words and a table or so
  platform::setUpIndexMemory();
  platform::fixRunSeed(current->seed);
  textio::openConsole();
  uint8_t* buffer = platform::heapAcquire(converter::kFileBufferSize);
  platform::heapAcquire(converter::kFileBufferSize);
  static const uint8_t kName[] = "CONFS.LST";
  converter::loadDescriptions({kName, sizeof kName - 1}, buffer);
  for (const std::string& name : current->names)
    if (found(converter::LookupPath::indexWhereItFits, name) != found(converter::LookupPath::scanOnly, name))
      __builtin_trap();
  converter::chooseLookupPath(converter::LookupPath::indexWhereItFits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  Input input = decode(data, size);
  fuzzing::useMemoryFiles();
  fuzzing::memory.files = {{"CONFS.LST", input.list}};
  textio::IoStatus = 0;
  textio::Console = {};
  current = &input;
  fuzzing::runToEnd(compareBothWays);
  return 0;
}
