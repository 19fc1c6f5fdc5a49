// platform.h on DOS: the services of dos.h, the PSP's command tail, the end.
#include "platform/platform.h"

#include "platform/dos/dos.h"
#include "platform/dos/files.h"
#include "platform/dos/flat_mode.h"
#include "platform/dos/heap.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/start.h"

namespace platform {

// The command tail holds at most 126 bytes, so no name can be too long for the
// text layer; a name DOS cannot take is refused by DOS itself.
const ErrorNumber kNameTooLong = dos::kPathNotFound;

namespace {
constexpr uint8_t kLongestTail = 126;

// DOS takes a name ended by a zero byte; the core's are counted. One is
// opened at a time, and DOS keeps none of them.
uint8_t zeroEnded[kLongestName + 1];

const uint8_t* withZero(RawText name) {
  __builtin_memcpy(zeroEnded, name.bytes, name.length);
  zeroEnded[name.length] = 0;
  return zeroEnded;
}
}  // namespace

ErrorNumber openExisting(RawText name, Handle& handle) { return dos::openExisting(withZero(name), handle); }
ErrorNumber createFile(RawText name, Handle& handle) { return dos::createFile(withZero(name), handle); }
ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered) {
  return dos::readBlock(handle, into, capacity, delivered);
}
ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  return dos::writeBlock(handle, bytes, count, taken);
}
// DOS reports a full disk as a short write, never as an error.
bool meansDiskFull(ErrorNumber) { return false; }
ErrorNumber closeHandle(Handle handle) { return dos::closeHandle(handle); }
bool isCharacterDevice(Handle handle) { return dos::isCharacterDevice(handle); }
void abandonReplacements() { dos::abandonReplacements(); }
void armInterrupt(void (*action)(), void (*)()) { dos::armInterrupt(action); }  // DOS sends no other signal
void ignoreInterrupt() { dos::ignoreInterrupt(); }
// The way out's releases, in this order: what would outlive the program (the
// XMS block, its lock, our A20 enable) as soon as the console is written; then
// the temporary file and the report; the vectors last, in endProcess, so that a
// critical error or a Ctrl-C in that cleanup still meets our handlers.
void restoreHandlers() { dos::releaseExtendedMemory(); }

CommandLine commandLine() {
  uint8_t length = namefitProgramPrefix[dos::kPspCommandTail];
  if (length > kLongestTail) length = kLongestTail;
  return {false, {namefitProgramPrefix + dos::kPspCommandTail + 1, length}, nullptr, 0};
}

void endProcess(uint8_t status) {
  dos::releaseExtendedMemory();
  dos::restoreHandlers();
  if (dos::flatMode) dos::flatMode->leave();
  namefitUnhookTermination();  // everything is given back: DOS may go straight to our parent
  dos::RawRegisters r = {static_cast<uint16_t>(dos::kTerminate << 8 | status), 0, 0, 0, 0, 0, 0, 0, 0};
  dos::callRealModeInterrupt(0x21, r);
  for (;;) {
  }
}

}  // namespace platform
