// The Windows command line, split as CommandLineToArgvW splits it, but over
// its UTF-8 form and without a system underneath, so that the rule is testable anywhere.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::windows {

/// Splits `line` (UTF-8, `length` bytes) in place: skips the program's name,
/// then each argument ends at a blank or tab outside quotes; 2n backslashes
/// before a quote give n and the quote opens or closes, 2n+1 give n and a
/// literal quote; inside quotes two quotes give one. `arguments` gets at most
/// `capacity` of them, each pointing into `line`; returns how many.
uint32_t splitCommandLine(uint8_t* line, uint32_t length, RawText* arguments, uint32_t capacity);

}  // namespace platform::windows
