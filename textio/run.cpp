// Start-up and the way out. Every stop, whatever its cause, ends here once:
// Ctrl-C is shut out, the console is emptied, an output file not yet complete
// is thrown away (its former contents stay), the report follows, the process ends.
#include "textio/run.h"

#include "platform/heap.h"
#include "platform/index_memory.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "textio/console.h"
#include "textio/line_file.h"

namespace textio {
namespace {

// "Runtime error CCC at SSSS:OOOO." and CR LF, filled in at these positions.
constexpr char kReportForm[] = "Runtime error 000 at 0000:0000.\r\n";
constexpr uint8_t kReportSize = sizeof kReportForm - 1;
constexpr uint8_t kCodeAt = 14;
constexpr uint8_t kSegmentAt = 21;
constexpr uint8_t kOffsetAt = 26;

void putDecimal(uint8_t* at, uint16_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<uint8_t>('0' + value % 10);
}

void putHexadecimal(uint8_t* at, uint16_t value) {
  for (int i = 3; i >= 0; --i, value >>= 4) at[i] = static_cast<uint8_t>("0123456789ABCDEF"[value & 0xF]);
}

// Straight to standard output: the console is closed by now.
void writeReport(uint16_t code, uint16_t segment, uint16_t offset) {
  uint8_t report[kReportSize];
  copyBytes(report, text(kReportForm).bytes, kReportSize);
  putDecimal(report + kCodeAt, code, 3);
  putHexadecimal(report + kSegmentAt, segment);
  putHexadecimal(report + kOffsetAt, offset);
  uint16_t taken = 0;
  platform::writeBlock(platform::kStandardOutput, report, kReportSize, taken);  // a failure is ignored
}

[[noreturn]] void takeWayOut(ExitStatus status, bool withReport, uint16_t code, uint16_t place) {
  platform::ignoreInterrupt();
  closeFile(Console);  // a failure here is ignored
  platform::restoreHandlers();
  platform::abandonReplacements();
  if (withReport) writeReport(code, platform::activeProfile().locationSegment, place);
  platform::endProcess(status);
}

void onUserInterrupt() { takeWayOut(kExitInterrupted, false, 0, 0); }

// Before another signal ends the process: the console's bytes, then nothing else.
void emptyConsole() { closeFile(Console); }

}  // namespace

// The handler is armed only once the console is complete, since the way out
// empties it; a Ctrl-C before that ends the process as the system does.
void startRun() {
  platform::setUpHeap();
  platform::setUpIndexMemory();
  openConsole();
  platform::armInterrupt(onUserInterrupt, emptyConsole);
}

void stopRun(ExitStatus status) { takeWayOut(status, false, 0, 0); }

void reportRunTimeError(uint16_t code, uint16_t place) {
  takeWayOut(static_cast<ExitStatus>(code), true, code, place);
}

}  // namespace textio
