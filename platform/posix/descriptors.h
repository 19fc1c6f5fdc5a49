// Names of descriptors the process already holds: /dev/stdout and its other
// spellings are written through that descriptor, never reopened or replaced.
#pragma once

namespace platform::posix {

/// The descriptor `name` stands for, or -1. A spelling of /dev/stdin,
/// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N
/// or /proc/PID/fd/N with this process's PID (// /./ and .. included) names
/// N; any other name of the very file that is standard output or standard
/// error (the same device and inode: `cd /dev; namefit ... stdout`, a link to
/// it, `namefit ... log >> log`) names that one.
int descriptorNamed(const char* name);

/// "/proc/self/fd/N" for descriptor N: the name by which the system links a
/// file without a name, or tells the path a descriptor was opened by.
constexpr int kDescriptorPathBytes = 32;
void pathOfDescriptor(int fd, char (&path)[kDescriptorPathBytes]);

}  // namespace platform::posix
