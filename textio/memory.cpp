// Memory requests that stop the run when the heap is exhausted.
#include "textio/memory.h"

#include "textio/exit_status.h"
#include "textio/place.h"
#include "textio/run.h"

namespace textio {

void stopForMemory(const char* file, uint32_t line) { reportRunTimeError(kErrorOutOfMemory, placeOffset(file, line)); }

}  // namespace textio
