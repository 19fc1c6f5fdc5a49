// A whole file system in memory behind the platform's table of system calls,
// so that a fuzzer runs the real file layer at full speed and sees every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzzing {

struct MemoryFiles {
  std::map<std::string, std::string> files;  ///< by name as the program gives it
  std::string console;                       ///< everything written to standard output
  bool consoleIsDevice = false;              ///< standard output is a terminal, not a file
  std::vector<uint8_t> readSizes;            ///< the most each read delivers, in turn; 0 or none: as asked
  size_t diskRoom = 0;                       ///< the most bytes a written file may hold; 0: no limit
  bool diskFilled = false;                   ///< a write was cut short for want of room

  // Ctrl-C as one chosen call returns. Calls are counted from the first open
  // (the handler is armed by then), and none is sent once the way out has begun.
  int interruptAtCall = 0;                   ///< 0: none
  int callsMade = 0;
  bool renamed = false;                      ///< the replacing file has been put in place
  bool interrupted = false;                  ///< the Ctrl-C was sent
  bool interruptedAfterRename = false;
};
extern MemoryFiles memory;

/// Empties the file system and points the system-call table at it.
void useMemoryFiles();

}  // namespace fuzzing
