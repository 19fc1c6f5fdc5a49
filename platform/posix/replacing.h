// Replacing a file without ever losing it: the new content is written beside
// its target and takes the target's place in one step, only when complete.
#pragma once

#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/whole_pages.h"

namespace platform::posix {

/// Starts a file that will replace `name` (a regular file, or a name not yet
/// taken): symbolic links are followed, so that the link stays and the file it
/// names is replaced. A target that may not be written, or not replaced where
/// it stands (a folder that lets nothing be renamed, a mount point, another's
/// file in a sticky folder), is refused now rather than after the conversion.
ErrorNumber startReplacement(const char* name, Handle& handle);

/// True when `handle` is a replacing file; `markDamaged` keeps it from ever
/// being put in place (a write failed or fell short).
bool isReplacing(Handle handle);
void markDamaged(Handle handle);

/// How the replacing file `handle` is written, or nullptr when it is none.
WholePages* wholePagesOf(Handle handle);

/// Writes what the file held back, flushes it to the disk and puts it in its
/// target's place, or, damaged or failing, throws it away; closes it either
/// way. `heldBytesLost` tells that the failure was the write of the held bytes.
ErrorNumber finishReplacement(Handle handle, bool& heldBytesLost);

/// Gives back the space every replacing file was grown by ahead of its
/// bytes (whole_pages.h), for a write to another file that found its disk
/// full; true when there was some. Async-signal-safe.
bool giveBackAllGrowth();

/// Throws away every replacing file not yet in place. Async-signal-safe.
void abandonAllReplacements();

}  // namespace platform::posix
