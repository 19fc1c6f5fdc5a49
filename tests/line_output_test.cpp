// Line output and the console: exact bytes, and when they reach the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix.h"
#include "tests/test_support.h"
#include "textio/console.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_output.h"

namespace {

using namespace textio;
using testing_support::readFile;
using testing_support::TextLayerTest;
using testing_support::viewOf;

// Every system write the layer makes, as (handle, bytes).
struct Writes {
  // Recorded on entry with the full count asked for, so a write that then fails or comes up short
  // still appears here whole.
  std::vector<std::pair<int, std::string>> seen;
  int failWith = 0;        // errno for the next write, once
  ssize_t shortBy = 0;     // the next write takes this many bytes fewer, once
  int deviceHandle = -1;   // fstat calls this handle a character device
};
// Shared by the two hooks below, whose system-call signatures leave no room for a test object.
// SetUp puts it back to its defaults before each test.
Writes writes;

// A failWith or shortBy that is set is used up by one call, so the write after it goes through in
// full. Bytes for handle 1 are reported as taken but are not passed on to the real standard
// output.
ssize_t recordingWrite(int fd, const void* bytes, size_t count) {
  writes.seen.emplace_back(fd, std::string(static_cast<const char*>(bytes), count));
  if (writes.failWith) {
    errno = writes.failWith;
    writes.failWith = 0;
    return -1;
  }
  ssize_t taken = static_cast<ssize_t>(count) - writes.shortBy;
  writes.shortBy = 0;
  if (fd == 1 || fd == writes.deviceHandle) return taken;  // the fake device swallows it
  // Only the shortened count goes to the real file, so after a short write the disk holds just
  // what the layer was told.
  return ::write(fd, bytes, static_cast<size_t>(taken));
}

// The real call fills the structure first; only st_mode is then replaced, and only for the chosen
// handle.
int fakeFstat(int fd, struct stat* status) {
  int result = ::fstat(fd, status);
  if (fd == writes.deviceHandle) status->st_mode = S_IFCHR | 0666;
  return result;
}

class LineOutput : public TextLayerTest {
 protected:
  // The base set-up runs first, so the two hooks installed here are the ones in force when the
  // test body starts.
  void SetUp() override {
    TextLayerTest::SetUp();
    writes = Writes{};
    platform::posix::systemCalls.write = recordingWrite;
    platform::posix::systemCalls.fstat = fakeFstat;
  }

  // The default is 16,384 plus one, so a text of 16,384 bytes and its CR fill the buffer exactly.
  // The file is bound to this vector's own storage, so the vector must not be resized while the
  // file is open. A failed ASSERT leaves only this helper, not the test that called it.
  void create(uint16_t capacity = 16385) {
    name = dir.path("output");
    buffer.assign(capacity, 0);
    bindFile(file, viewOf(name), buffer.data(), capacity);
    openForWriting(file);
    ASSERT_EQ(IoStatus, 0);
  }

  std::vector<std::string> writesTo(int fd) const {
    std::vector<std::string> chunks;
    for (const auto& [handle, bytes] : writes.seen)
      if (handle == fd) chunks.push_back(bytes);
    return chunks;
  }

  std::string name;
  LineFile file = {};
  std::vector<uint8_t> buffer;
};

TEST_F(LineOutput, NumbersAreCanonicalDecimal) {
  create();
  // INT32_MIN is included because its magnitude, 2147483648, does not fit in an int32_t.
  for (int32_t value : {0, -1, 7, INT32_MAX, INT32_MIN}) {
    writeInteger(file, value);
    endLine(file);
  }
  // A width pads on the left and does not cut: -12 in 5 gets two blanks, x in 3 gets two, and ab
  // in 1 stays whole.
  writeInteger(file, -12, 5);
  writeChar(file, 'x', 3);
  writeText(file, text("ab"), 1);
  endLine(file);
  writeText(file, text(""));
  endLine(file);
  closeFile(file);
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(readFile(name), "0\r\n-1\r\n7\r\n2147483647\r\n-2147483648\r\n  -12  xab\r\n\r\n");
}

TEST_F(LineOutput, ADiskFileIsWrittenInWholeBuffersAndTheRestAtClose) {
  create();
  std::string chunk(16384, 'a');
  writeText(file, viewOf(chunk));
  endLine(file);  // the 16385th byte fills the buffer: one write
  ASSERT_EQ(writesTo(file.handle).size(), 1u);
  EXPECT_EQ(writesTo(file.handle)[0], chunk + "\r");
  writeText(file, text("tail"));
  endLine(file);
  EXPECT_EQ(writesTo(file.handle).size(), 1u) << "no write at a group's end";
  // Copied before the close, so that the lookup below does not depend on what closeFile leaves in
  // the field.
  platform::Handle handle = file.handle;
  closeFile(file);
  EXPECT_EQ(IoStatus, 0);
  ASSERT_EQ(writesTo(handle).size(), 2u);
  // The LF that found the buffer full had waited at the start of the next one, so a line end may
  // be split between two writes.
  EXPECT_EQ(writesTo(handle)[1], "\ntail\r\n");
  EXPECT_EQ(readFile(name), chunk + "\r\ntail\r\n");
}

TEST_F(LineOutput, RedirectedConsoleGoesOutIn128ByteBlocksAndAtTheEnd) {
  openConsole();
  std::string message(100, 'm');
  for (int i = 0; i < 3; ++i) {
    writeText(Console, viewOf(message));
    endLine(Console);
  }
  // Three lines of 102 bytes make 306: two blocks of 128, and 50 left for the close. The first
  // block takes 26 bytes of the second message; the next takes its other 74, the line end and 52
  // of the third.
  EXPECT_EQ(writesTo(1), (std::vector<std::string>{std::string(100, 'm') + "\r\n" + std::string(26, 'm'),
                                                   std::string(74, 'm') + "\r\n" + std::string(52, 'm')}));
  closeFile(Console);
  EXPECT_EQ(writesTo(1).size(), 3u);
  EXPECT_EQ(writesTo(1)[2], std::string(48, 'm') + "\r\n");
}

TEST_F(LineOutput, ConsoleOnADeviceGoesOutAtEveryGroupEnd) {
  writes.deviceHandle = 1;
  openConsole();
  writeText(Console, text(" \xFE Creating CONTROL.ALT ..."));
  endWrite(Console);
  writeChar(Console, '.');
  endWrite(Console);
  writeText(Console, viewOf(std::string(200, 'x')));
  endLine(Console);
  // The last line is 202 bytes: 128 go out as soon as the buffer is full, and the other 74 at the
  // line's end.
  EXPECT_EQ(writesTo(1), (std::vector<std::string>{" \xFE Creating CONTROL.ALT ...", ".", std::string(128, 'x'),
                                                   std::string(72, 'x') + "\r\n"}));
  closeFile(Console);
  EXPECT_EQ(writesTo(1).size(), 4u) << "nothing was left waiting";
}

// Lines of every length about a small buffer's size, and numbers, written by
// the pairs and by the single operations: the same system writes, in the same
// pieces and at the same moments, to a disk file and to a device.
TEST_F(LineOutput, EachLineAsOneOperationGivesWhatThePairGives) {
  // With an empty 8-byte buffer, abcdef and its line end fit exactly, abcdefg leaves the LF over,
  // and abcdefgh leaves the whole line end over. The disk file's buffer is not emptied between
  // lines, so the lengths also meet it partly filled.
  const std::vector<std::string> lines = {"", "a", "abcde", "abcdef", "abcdefg", "abcdefgh", std::string(20, 't'),
                                          std::string(300, 'l'), "", "xy"};
  for (bool device : {false, true}) {
    std::vector<std::string> byPairs;
    std::vector<size_t> momentsByPairs;
    // The pairs must run first: what they write is the reference for the single operations.
    for (bool single : {false, true}) {
      SCOPED_TRACE(std::string(device ? "a device" : "a disk file") + (single ? ", single operations" : ", pairs"));
      writes = Writes{};
      writes.deviceHandle = device ? 1 : -1;
      if (device) {
        openConsole();
      } else {
        create(8);
      }
      LineFile& f = device ? Console : file;
      platform::Handle handle = f.handle;
      std::vector<size_t> moments;  // the writes made by the end of each line
      for (const std::string& line : lines) {
        int32_t number = static_cast<int32_t>(line.size()) * -7;
        if (single) {
          writeLine(f, viewOf(line));
          writeIntegerLine(f, number);
        } else {
          writeText(f, viewOf(line));
          endLine(f);
          writeInteger(f, number);
          endLine(f);
        }
        moments.push_back(writes.seen.size());
      }
      closeFile(f);
      EXPECT_EQ(IoStatus, 0);
      if (!single) {
        byPairs = writesTo(handle);
        momentsByPairs = moments;
      } else {
        EXPECT_EQ(writesTo(handle), byPairs);
        EXPECT_EQ(moments, momentsByPairs);
      }
    }
  }
}

struct DrainCase {
  const char* why;
  bool device;
  int failWith;
  ssize_t shortBy;
  uint16_t status;
};

// On a disk file, no space, quota, size limit and a short write all become one disk-full status,
// while a device keeps its error number. For both, an error number that would collide with a
// status of the program is replaced: 1 by EACCES, those from 99 to 106 by EIO. ECONNREFUSED, 111,
// lies outside that range and stays.
const DrainCase kDrains[] = {
    {"disk file: no space", false, ENOSPC, 0, kErrorDiskFull},
    {"disk file: quota", false, EDQUOT, 0, kErrorDiskFull},
    {"disk file: too large", false, EFBIG, 0, kErrorDiskFull},
    {"disk file: short write", false, 0, 1, kErrorDiskFull},
    {"disk file: other failure passes through", false, EIO, 0, EIO},
    {"device: no space passes through", true, ENOSPC, 0, ENOSPC},
    {"device: a short write is not tested", true, 0, 1, 0},
    {"device: closed pipe", true, EPIPE, 0, EPIPE},
    // The program's own statuses keep their meaning: 1 is the usage screen, 99 to 106 its own.
    {"disk file: EPERM ends as EACCES, never as status 1", false, EPERM, 0, EACCES},
    {"device: EPERM ends as EACCES", true, EPERM, 0, EACCES},
    {"device: a socket's ECONNRESET (104) ends as EIO", true, ECONNRESET, 0, EIO},
    {"device: EADDRNOTAVAIL (99) ends as EIO", true, EADDRNOTAVAIL, 0, EIO},
    {"device: ENETUNREACH (101) ends as EIO, not as a full disk", true, ENETUNREACH, 0, EIO},
    {"device: EISCONN (106) ends as EIO", true, EISCONN, 0, EIO},
    {"device: ECONNREFUSED (111) passes through", true, ECONNREFUSED, 0, ECONNREFUSED},
};

TEST_F(LineOutput, DrainFailures) {
  for (const DrainCase& c : kDrains) {
    SCOPED_TRACE(c.why);
    IoStatus = 0;
    writes = Writes{};
    writes.deviceHandle = c.device ? 1 : -1;
    if (c.device) {
      openConsole();
    } else {
      create(8);
    }
    LineFile& f = c.device ? Console : file;
    // Armed after the open, so that the fault meets the write of the text. The ten bytes overrun
    // the 8-byte file buffer within writeText, but on the console they wait for endWrite.
    writes.failWith = c.failWith;
    writes.shortBy = c.shortBy;
    writeText(f, text("0123456789"));
    endWrite(f);
    EXPECT_EQ(IoStatus, c.status);
    IoStatus = 0;
    closeFile(f);
  }
}

TEST_F(LineOutput, WritesWaitWhileAFailureIsPendingAndMisuseIsCaught) {
  create();
  // Any status other than 0 would do; it must outlast the four calls, and the position must show
  // that none of them buffered a byte.
  IoStatus = 9;
  writeText(file, text("lost"));
  endLine(file);
  writeLine(file, text("lost"));
  writeIntegerLine(file, 7);
  EXPECT_EQ(file.position, 0);
  EXPECT_EQ(IoStatus, 9);
  IoStatus = 0;

  LineFile closed = {};
  std::string never = dir.path("never");
  bindFile(closed, viewOf(never));
  writeChar(closed, 'x');
  EXPECT_EQ(takeIoStatus(), kErrorNotForOutput);
  // Even an empty line must be refused on a file that is bound but not open.
  writeLine(closed, text(""));
  EXPECT_EQ(takeIoStatus(), kErrorNotForOutput);
  LineFile unbound = {};
  openForWriting(unbound);
  EXPECT_EQ(takeIoStatus(), kErrorNotBound);
}

TEST_F(LineOutput, RefusedCreateLeavesTheFileClosed) {
  std::string missing = dir.path("missing/CONTROL.ALT");
  // The folder itself does not exist, so the create fails with ENOENT.
  bindFile(file, viewOf(missing));
  openForWriting(file);
  EXPECT_EQ(takeIoStatus(), ENOENT);
  EXPECT_EQ(file.mode, FileMode::closed);
}

TEST_F(LineOutput, FailedCloseIsReported) {
  create();
  writeText(file, text("x"));
  // The descriptor is really closed, so the test leaks none. errno is set after that call, which
  // could otherwise overwrite it.
  platform::posix::systemCalls.close = [](int fd) -> int {
    ::close(fd);
    errno = EIO;
    return -1;
  };
  closeFile(file);
  EXPECT_EQ(IoStatus, EIO);
  EXPECT_EQ(file.mode, FileMode::closed);
}

}  // namespace
