// IoStatus and the checks on it.
#include "textio/io_status.h"

#include "textio/place.h"
#include "textio/run.h"

namespace textio {

uint16_t IoStatus = 0;

uint16_t takeIoStatus() {
  uint16_t status = IoStatus;
  IoStatus = 0;
  return status;
}

void failIoCheck(const char* file, uint32_t line) { reportRunTimeError(IoStatus, placeOffset(file, line)); }

}  // namespace textio
