// The list loaded as the program loads it, for the benchmarks that measure
// what a run holds or does once loaded, in a process of their own.
#pragma once

#include <unistd.h>

#include <string>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "platform/heap.h"
#include "platform/index_memory.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "textio/console.h"
#include "textio/memory.h"

namespace bench {

/// The heap and the memory beside it set up in `profile`, the console's bytes
/// dropped, the two file buffers taken, then the list named `list` loaded.
inline void loadAsTheProgramDoes(const std::string& list, const platform::Profile& profile) {
  platform::selectProfile(profile);
  platform::setUpHeap();
  platform::setUpIndexMemory();
  platform::posix::systemCalls.write = [](int fd, const void* bytes, size_t count) -> ssize_t {
    return fd == 1 ? static_cast<ssize_t>(count) : ::write(fd, bytes, count);
  };
  textio::openConsole();
  uint8_t* buffer = textio::acquireMemory(converter::kFileBufferSize);
  textio::acquireMemory(converter::kFileBufferSize);
  converter::loadDescriptions({reinterpret_cast<const uint8_t*>(list.data()), static_cast<uint32_t>(list.size())},
                              buffer);
}

}  // namespace bench
