// Binding, opening's common start, and closing of LineFile records.
#include "textio/line_file.h"

#include "textio/exit_status.h"
#include "textio/io_status.h"

namespace textio {
namespace {

// Both handles start as the standard ones, so an empty name succeeds without a system open. A name
// that is too long is refused here, which is why binding itself never fails.
uint16_t openNamed(LineFile& file) {
  bool reading = file.mode == FileMode::input;
  file.handle = reading ? platform::kStandardInput : platform::kStandardOutput;
  if (file.name.length == 0) return 0;
  if (file.name.length > kNameCapacity) return platform::kNameTooLong;
  platform::RawText name = {file.name.bytes, file.name.length};
  return reading ? platform::openExisting(name, file.handle) : platform::createFile(name, file.handle);
}

}  // namespace

// Never inlined: in the DOS programs a call is smaller than the body.
[[gnu::noinline]] void bindFile(LineFile& file, TextView name, uint8_t* buffer, uint16_t capacity, LineEnds lineEnds) {
  file.handle = 0;
  file.mode = FileMode::closed;
  file.capacity = buffer ? capacity : kOwnBufferSize;
  file.position = 0;
  file.filled = 0;
  file.readable = 0;
  file.buffer = buffer ? buffer : file.ownBuffer;
  file.opener = openNamed;
  // These stay null until an opening sets them; the closed mode keeps closeFile from calling them
  // before that.
  file.transfer = nullptr;
  file.afterWrite = nullptr;
  file.closer = nullptr;
  file.lineEnds = lineEnds;

  // Eight bytes with a zero at index 5 give a name of length 5.
  const uint8_t* zero = findByte(name.bytes, name.bytes + name.length, 0);
  file.name = {name.bytes, zero ? static_cast<uint32_t>(zero - name.bytes) : name.length};
}

bool beginOpening(LineFile& file, FileMode mode) {
  // Unbound is 0, so a zero-initialised record such as Console stops here, before its null opener
  // could be called.
  if (file.mode == FileMode::unbound) {
    IoStatus = kErrorNotBound;
    return false;
  }
  if (file.mode != FileMode::closed) closeFile(file);
  file.mode = mode;
  file.position = 0;
  file.filled = 0;
  file.readable = 0;
  return true;
}

void closeFile(LineFile& file) {
  if (file.mode == FileMode::output) {
    // The waiting bytes need the handle, so they go first; a failure here still lets the closer
    // run.
    keepFailure(file.transfer(file));
  } else if (file.mode != FileMode::input) {
    IoStatus = kErrorNotOpen;
    return;
  }
  keepFailure(file.closer(file));
  file.mode = FileMode::closed;
}

uint16_t releaseHandle(LineFile& file) {
  // Reports success, so closing a file bound to the empty name leaves the program's standard
  // stream open.
  if (file.handle <= platform::kLastStandardHandle) return 0;
  return platform::closeHandle(file.handle);
}

}  // namespace textio
