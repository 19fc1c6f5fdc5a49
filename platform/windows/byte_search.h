// The byte search behind the Windows programs' memchr: wine's msvcrt looks at
// one byte a step, and the text layer searches every block it reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::windows {

/// The first `byte` among the `count` bytes at `from`, or nullptr; as memchr.
const void* searchByte(const void* from, uint8_t byte, size_t count);

}  // namespace platform::windows
