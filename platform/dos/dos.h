// The one seam through which the DOS platform calls DOS: registers in, carry
// and registers out, so that the services' logic runs on a fake DOS too.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::dos {

/// An int 21h call. `address` and `secondAddress` are the data that DS:DX and
/// ES:DI point to, given as our own pointers; the machine turns them into
/// segment and offset. Calls that take a far address as numbers (the vectors)
/// leave them null and fill `ds`/`es` themselves.
struct Registers {
  uint16_t ax, bx, cx, dx, si, di;
  uint16_t ds, es;
  const void* address;
  const void* secondAddress;
  bool carry;
};

/// Everything of the machine the services use. machine.cpp puts in the real
/// one; tests put in a fake DOS.
struct Machine {
  void (*callDos)(Registers& registers);
  /// Whether DOS can address these bytes (they lie below 1 MiB).
  bool (*reachable)(const void* at, uint32_t bytes);
  uint8_t* bounce;       ///< below 1 MiB, for transfers DOS cannot address
  uint16_t bounceBytes;
  uint32_t breakHandler;     ///< far address (segment << 16 | offset) of our int 23h handler
  uint32_t criticalHandler;  ///< and of our int 24h handler
};
extern Machine machine;

/// Set by the int 24h handler: 0x100 | the critical-error number (low byte of DI).
extern "C" volatile uint16_t namefitCriticalError;

// DOS function numbers (AH).
constexpr uint8_t kSetVector = 0x25, kGetVector = 0x35;
constexpr uint8_t kCreate = 0x3C, kOpen = 0x3D, kClose = 0x3E, kRead = 0x3F, kWrite = 0x40;
constexpr uint8_t kDelete = 0x41, kAttributes = 0x43, kDeviceControl = 0x44;
constexpr uint8_t kAllocate = 0x48, kTerminate = 0x4C;
constexpr uint8_t kRename = 0x56, kCreateUnique = 0x5A, kCommit = 0x68;

constexpr uint8_t kBreakVector = 0x23, kCriticalVector = 0x24;

// DOS's own error numbers that the services produce themselves.
constexpr ErrorNumber kFileNotFound = 2;
constexpr ErrorNumber kPathNotFound = 3;
constexpr ErrorNumber kTooManyOpenFiles = 4;
constexpr ErrorNumber kAccessDenied = 5;
/// A call failed through the int 24h handler: this plus the low five bits.
constexpr ErrorNumber kCriticalErrorBase = 150;

/// One DOS call: 0, or its error number; a call during which the int 24h
/// handler noted a critical error fails with that one, whatever the carry says.
ErrorNumber call(Registers& registers);
Registers withFunction(uint8_t function, uint8_t subfunction = 0);

}  // namespace platform::dos
