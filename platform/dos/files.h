// DOS's file services as platform.h promises them, over the seam of dos.h:
// output that replaces its target only when complete, and transfers DOS cannot address.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::dos {

ErrorNumber openExisting(const uint8_t* name, Handle& handle);
ErrorNumber createFile(const uint8_t* name, Handle& handle);
ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered);
ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken);
ErrorNumber closeHandle(Handle handle);
bool isCharacterDevice(Handle handle);
void abandonReplacements();

}  // namespace platform::dos
