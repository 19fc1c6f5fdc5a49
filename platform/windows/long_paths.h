// Names past MAX_PATH: Windows takes a name of up to 32,767 units when it is a
// full path in its \\?\ form, whatever the system's long-path setting says.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::windows {

/// The most units a \\?\ path holds, with its terminating zero.
constexpr size_t kPathUnits = 32768;

/// `full`, a full path as GetFullPathNameW gives it, in the form that has no
/// length limit: "C:\x" becomes "\\?\C:\x" and "\\server\share\x" becomes
/// "\\?\UNC\server\share\x"; a device ("\\.\NUL") or a path already in that
/// form stays as it is. False when it does not fit in `capacity` units.
bool verbatimPath(const uint16_t* full, uint16_t* out, size_t capacity);

/// Whether `full` names a device (GetFullPathNameW's "\\.\" form: NUL, CON, COM1).
bool isDevicePath(const uint16_t* full);

/// Units of `path` up to and including its last separator.
size_t folderLength(const uint16_t* path);

}  // namespace platform::windows
