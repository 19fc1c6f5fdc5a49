// Output that loses nothing: a named file is written beside its target and put
// in place only when complete; every other ending leaves the former file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/posix/posix.h"
#include "tests/test_support.h"
#include "textio/io_status.h"
#include "textio/line_input.h"
#include "textio/line_output.h"
#include "textio/run.h"

namespace {

using namespace textio;
using testing_support::fileExists;
using testing_support::listDirectory;
using testing_support::modeOf;
using testing_support::readFile;
using testing_support::TextLayerTest;
using testing_support::viewOf;
using testing_support::writeFile;

class ReplacingOutput : public TextLayerTest {
 protected:
  void createAt(const std::string& name) {
    buffer.assign(16385, 0);
    boundName = name;  // a record refers to its name: it must live as the file does
    bindFile(file, viewOf(boundName), buffer.data(), 16385);
    openForWriting(file);
  }

  // Ends the text with CR LF, so "x" becomes three bytes on disk. Nothing is checked here: a
  // failed write shows in IoStatus after the close.
  void writeBytes(const std::string& bytes) {
    writeText(file, viewOf(bytes));
    endLine(file);
  }

  LineFile file = {};
  std::string boundName;
  std::vector<uint8_t> buffer;
};

TEST_F(ReplacingOutput, ACompleteFileReplacesTheFormerAndKeepsItsPermissions) {
  std::string target = dir.path("CONTROL.ALT");
  writeFile(target, "former");
  chmod(target.c_str(), 0640);
  createAt(target);
  ASSERT_EQ(IoStatus, 0);
  // More than the 16385 bytes of the buffer, so part of it has to leave memory before the close.
  // That gives the next check its meaning: those bytes went somewhere other than the target.
  writeBytes(std::string(20000, 'n'));
  EXPECT_EQ(readFile(target), "former") << "untouched until the close";
  closeFile(file);
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(readFile(target), std::string(20000, 'n') + "\r\n");
  EXPECT_EQ(modeOf(target), 0640u);
  // The listing would also show a temporary file left beside the target.
  EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
}

TEST_F(ReplacingOutput, ANewFileGetsOrdinaryPermissions) {
  std::string target = dir.path("NEW.ALT");
  // An ordinary create asks for 0666, and 022 takes away write for group and others: 0644. The
  // mask is put back only after the close, so it covers whichever step settles the mode.
  mode_t mask = umask(022);
  createAt(target);
  writeBytes("x");
  closeFile(file);
  umask(mask);
  EXPECT_EQ(readFile(target), "x\r\n");
  EXPECT_EQ(modeOf(target), 0644u);
}

TEST_F(ReplacingOutput, ThroughASymbolicLinkTheLinkStaysAndItsTargetIsReplaced) {
  writeFile(dir.path("real.alt"), "former");
  // The link is relative and so is resolved from the folder it lies in, not from the test's
  // working directory.
  ASSERT_EQ(symlink("real.alt", dir.path("CONTROL.ALT").c_str()), 0);
  createAt(dir.path("CONTROL.ALT"));
  writeBytes("new");
  closeFile(file);
  struct stat status;
  // lstat looks at the link itself; stat would follow it and could not tell whether a rename had
  // put a plain file in its place.
  lstat(dir.path("CONTROL.ALT").c_str(), &status);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(readFile(dir.path("real.alt")), "new\r\n");
  EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT real.alt");
}

// The function given to runInChild captures nothing, so the path reaches it through this variable.
std::string stoppedTarget;

TEST_F(ReplacingOutput, ARunThatStopsPartWayLeavesTheFormerFileAndNoStrayFile) {
  // The order matters for the listing below: the first round leaves CONTROL.ALT behind, so in the
  // second it is again the only name expected, now as a neighbour of the NEW.ALT that must not
  // appear.
  for (bool existed : {true, false}) {
    stoppedTarget = dir.path(existed ? "CONTROL.ALT" : "NEW.ALT");
    if (existed) writeFile(stoppedTarget, "former\r\n");
    auto result = testing_support::runInChild([] {
      startRun();
      // Static, so that both outlive the function's own frame while the run is being ended with
      // the file still open.
      static uint8_t buffer[16385];
      static LineFile output;
      bindFile(output, viewOf(stoppedTarget), buffer, sizeof buffer);
      openForWriting(output);
      writeText(output, viewOf(std::string(40000, 'p')));  // two buffers reach the disk
      endLine(output);
      // Ends the run without closeFile; the former file must survive although many of the new
      // bytes were already written.
      reportRunTimeError(106, 1);
    });
    EXPECT_EQ(result.status, 106);
    EXPECT_EQ(fileExists(stoppedTarget), existed);
    if (existed) {
      EXPECT_EQ(readFile(stoppedTarget), "former\r\n");
    }
    EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
  }
}

// One system call made to fail, and the status that the text layer must then report.
struct CloseFailure {
  const char* why;
  void (*breakSystem)();
  uint16_t status;
};

const CloseFailure kCloseFailures[] = {
    {"a write falls short: the disk is full",
     [] { platform::posix::systemCalls.write = [](int, const void*, size_t count) -> ssize_t {
            return static_cast<ssize_t>(count / 2);
          }; },
     kErrorDiskFull},
    {"the flush to the disk fails",
     [] { platform::posix::systemCalls.fsync = [](int) -> int {
            errno = EIO;
            return -1;
          }; },
     EIO},
    {"the rename fails",
     [] { platform::posix::systemCalls.renameat = [](int, const char*, int, const char*) -> int {
            errno = EXDEV;
            return -1;
          }; },
     EXDEV},
    {"the link of the file without a name fails",
     [] { platform::posix::systemCalls.linkat = [](int, const char*, int, const char*, int) -> int {
            errno = EIO;
            return -1;
          }; },
     EIO},
};

TEST_F(ReplacingOutput, AFileThatCannotBeCompletedIsNeverPutInPlace) {
  std::string target = dir.path("CONTROL.ALT");
  for (const CloseFailure& c : kCloseFailures) {
    SCOPED_TRACE(c.why);
    // The previous round left its failure in IoStatus and its replaced call in the table; without
    // both resets this round would start out broken.
    IoStatus = 0;
    platform::posix::restoreSystemCalls();
    // The target must exist in every round: a file without a name is then first linked beside it
    // and renamed over it afterwards, so both of those failures are reached.
    writeFile(target, "former");
    createAt(target);
    // Only after the open, so that the failure falls on writing or completing the file and not on
    // creating it.
    c.breakSystem();
    writeBytes("some bytes");
    closeFile(file);
    EXPECT_EQ(IoStatus, c.status);
    EXPECT_EQ(readFile(target), "former");
    EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
  }
}

// The errno the replaced calls give; they are plain function pointers and cannot capture the
// loop's variable.
int refusal;

// A file system without owners or modes (FAT through FUSE: ENOSYS), or rights
// that do not reach (EPERM), still takes the finished file.
TEST_F(ReplacingOutput, ModeOwnerAndGroupAreCopiedAsFarAsTheFileSystemAllows) {
  std::string target = dir.path("CONTROL.ALT");
  for (int error : {ENOSYS, EPERM, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    refusal = error;
    IoStatus = 0;
    writeFile(target, "former");
    createAt(target);
    // Replaced once the file is open. The refusal of fchmod and fchown must not end up in
    // IoStatus, since the contents are complete and only the rights could not be copied.
    platform::posix::systemCalls.fchmod = [](int, mode_t) -> int {
      errno = refusal;
      return -1;
    };
    platform::posix::systemCalls.fchown = [](int, uid_t, gid_t) -> int {
      errno = refusal;
      return -1;
    };
    writeBytes("new");
    closeFile(file);
    platform::posix::restoreSystemCalls();
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(readFile(target), "new\r\n");
    EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
  }
}

// An access ACL as the system stores it: version 2, then tag, rights and id
// for each entry (owner, named users, owning group, named groups, mask, other).
std::string aclBytes(std::initializer_list<std::array<uint32_t, 3>> entries) {
  // The list form keeps the three zero bytes, which a string literal would have cut short.
  std::string bytes = {2, 0, 0, 0};
  // The lowest byte goes first; tag and rights take two bytes each and the id four, so an entry
  // has eight. {0x02, 6, 65534} becomes 02 00 06 00 FE FF 00 00, and five entries with the header
  // make 44 bytes.
  for (const auto& e : entries)
    for (size_t f = 0; f < e.size(); ++f)
      for (int i = 0; i < (f == 2 ? 4 : 2); ++i) bytes += static_cast<char>(e[f] >> (8 * i) & 0xFF);
  return bytes;
}

struct NarrowCase {
  const char* why;
  std::string acl;
  // The mode of the new file, which has no ACL of its own and so no mask to narrow the group bits
  // later.
  mode_t expected;  ///< group bits: what the owning group may, within the mask
};

// Fills the id of the entries that name nobody: owner, owning group, mask and other.
constexpr uint32_t kNoId = 0xFFFFFFFF;
// The expected group bits are the owning group's rights ANDed with the mask. Second case: 4 & 6 =
// 4, hence 0640, though the former file's own mode reads 0660. Third case: 6 & 4 = 4, hence 0644.
// Copying the former's mode bits would give the group write access in the second case.
const NarrowCase kNarrowCases[] = {
    {"660 with u:4321:---: the group keeps rw, 4321 falls back to the others' nothing",
     aclBytes({{0x01, 6, kNoId}, {0x02, 0, 4321}, {0x04, 6, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}}), 0660},
    {"640 with u:nobody:rw: the mode shows the mask rw, the group had r",
     aclBytes({{0x01, 6, kNoId}, {0x02, 6, 65534}, {0x04, 4, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}}), 0640},
    {"a mask narrower than the owning group", aclBytes({{0x01, 6, kNoId}, {0x04, 6, kNoId}, {0x08, 6, 4343},
                                                         {0x10, 4, kNoId}, {0x20, 4, kNoId}}), 0644},
};

// Where the former's ACL cannot go over, the new file's mode grants no one
// more than the ACL did: its group bits are the owning group's within the mask.
TEST_F(ReplacingOutput, AnAclThatCannotGoOverNeverWidensTheMode) {
  std::string target = dir.path("CONTROL.ALT");
  for (const NarrowCase& c : kNarrowCases) {
    SCOPED_TRACE(c.why);
    IoStatus = 0;
    platform::posix::restoreSystemCalls();
    writeFile(target, "former");
    if (setxattr(target.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0)
      GTEST_SKIP() << "ACLs not tried: the file system here has none";
    createAt(target);
    // Refuses the ACL alone and passes other attributes on, so that what is tested is a file
    // system that takes attributes but not this one.
    platform::posix::systemCalls.fsetxattr = [](int fd, const char* name, const void* value, size_t size, int flags) {
      if (strcmp(name, "system.posix_acl_access") == 0) {
        errno = EOPNOTSUPP;
        return -1;
      }
      return ::fsetxattr(fd, name, value, size, flags);
    };
    writeBytes("new");
    closeFile(file);
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(readFile(target), "new\r\n");
    EXPECT_EQ(modeOf(target), c.expected);
    // A negative result means that the new file has no access ACL, so the mode checked above is
    // the plain mode and not a mask.
    EXPECT_LT(getxattr(target.c_str(), "system.posix_acl_access", nullptr, 0), 0);
  }
}

TEST_F(ReplacingOutput, AnExistingFileThatMayNotBeWrittenIsRefused) {
  std::string target = dir.path("CONTROL.ALT");
  writeFile(target, "former");
  platform::posix::systemCalls.openat = [](int folder, const char* path, int flags, mode_t mode) -> int {
    if ((flags & O_ACCMODE) == O_WRONLY) {
      errno = EACCES;
      return -1;
    }
    return ::openat(folder, path, flags, mode);
  };
  createAt(target);
  EXPECT_EQ(takeIoStatus(), EACCES);
  EXPECT_EQ(file.mode, FileMode::closed);
  EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
}

// Counts the attempts made through the replaced calls, which cannot capture a local variable.
int namesTried;

// O_TMPFILE includes the bits of O_DIRECTORY, so the whole value is compared; a mere test for a
// common bit would also match the opening of a folder.
bool isNameless(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// Where the file system refuses a file without a name (FAT through FUSE).
int openWithoutNameless(int folder, const char* path, int flags, mode_t mode) {
  if (isNameless(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::openat(folder, path, flags, mode);
}

// What the file layer asks of a file: each system write (the file's offset
// before it, its size), each growth ahead (offset, length) and each cut (to a
// size). The console's writes are dropped.
struct FileWrite {
  off_t at;
  size_t size;
};
std::vector<FileWrite> fileWrites;
std::vector<FileWrite> growths;
std::vector<off_t> cuts;
ssize_t shortHeldWrite = -1;  // a write of fewer than 4096 bytes takes this many, when not -1
int heldWriteError = 0;       // or fails with this number
int growthError = 0;          // a growth ahead fails with this number, when not 0

ssize_t recordingWrite(int fd, const void* bytes, size_t count) {
  if (fd == 1) return static_cast<ssize_t>(count);
  fileWrites.push_back({lseek(fd, 0, SEEK_CUR), count});
  if (heldWriteError != 0 && count < 4096) {
    errno = heldWriteError;
    return -1;
  }
  if (shortHeldWrite >= 0 && count < 4096) return ::write(fd, bytes, static_cast<size_t>(shortHeldWrite));
  return ::write(fd, bytes, count);
}

ssize_t recordingWritev(int fd, const struct iovec* pieces, int count) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  fileWrites.push_back({lseek(fd, 0, SEEK_CUR), total});
  return ::writev(fd, pieces, count);
}

int recordingFallocate(int fd, int mode, off_t offset, off_t length) {
  growths.push_back({offset, static_cast<size_t>(length)});
  if (growthError != 0) {
    errno = growthError;
    return -1;
  }
  return ::fallocate(fd, mode, offset, length);
}

int recordingFtruncate(int fd, off_t length) {
  cuts.push_back(length);
  return ::ftruncate(fd, length);
}

void recordFileCalls() {
  fileWrites.clear();
  growths.clear();
  cuts.clear();
  platform::posix::systemCalls.write = recordingWrite;
  platform::posix::systemCalls.writev = recordingWritev;
  platform::posix::systemCalls.fallocate = recordingFallocate;
  platform::posix::systemCalls.ftruncate = recordingFtruncate;
}

constexpr size_t kBuffer = 16385;
constexpr size_t kGrownFrom = 256 * 1024;  // a file this large is grown ahead and written in whole pages

struct WholePagesCase {
  const char* why;
  size_t bytes;    ///< appended, line ends included
  bool named;      ///< the file system makes no file without a name
  int refused;     ///< the growth ahead fails with this number, or 0
  size_t plain;    ///< writes of a buffer as it comes, from the first
  size_t growths;  ///< growths ahead asked for
};

const WholePagesCase kWholePages[] = {
    {"a file shorter than a buffer: one write at the close", 100, false, 0, 1, 0},
    {"below the growth's start: each buffer as it comes", 5 * kBuffer + 100, false, 0, 6, 0},
    {"beyond it: grown ahead in steps, then whole pages", 60 * kBuffer + 100, false, 0, 16, 2},
    {"a whole number of buffers: what the last one left goes alone at the close", 40 * kBuffer, false, 0, 16, 2},
    {"a named file can be seen: each buffer as it comes", 60 * kBuffer + 100, true, 0, 61, 0},
    {"the growth refused: each buffer as it comes from there", 60 * kBuffer + 100, false, EOPNOTSUPP, 61, 1},
    {"the growth refused for a full disk: the same", 60 * kBuffer + 100, false, ENOSPC, 61, 1},
};

// Nobody sees a file without a name before the close: once it is large, it
// is grown ahead (so that the space of what waits is had) and each write
// ends on a page boundary and the next begins there, the bytes of a partial
// page going with the next one; the close cuts it to its bytes.
TEST_F(ReplacingOutput, AReplacingFileIsWrittenInWholePagesWhereItsSpaceIsHad) {
  std::string target = dir.path("CONTROL.ALT");
  for (const WholePagesCase& c : kWholePages) {
    SCOPED_TRACE(c.why);
    IoStatus = 0;
    recordFileCalls();
    growthError = c.refused;
    if (c.named) platform::posix::systemCalls.openat = openWithoutNameless;
    createAt(target);
    std::string bytes;
    for (size_t i = 0; bytes.size() < c.bytes; ++i) bytes += std::to_string(i % 10);
    bytes.resize(c.bytes - 2);
    writeBytes(bytes);
    closeFile(file);
    platform::posix::restoreSystemCalls();
    growthError = 0;
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(readFile(target), bytes + "\r\n");
    EXPECT_EQ(growths.size(), c.growths);
    off_t end = 0;
    for (size_t i = 0; i < fileWrites.size(); ++i) {
      EXPECT_EQ(fileWrites[i].at, end) << "write " << i;
      end += static_cast<off_t>(fileWrites[i].size);
      bool last = i + 1 == fileWrites.size();
      if (i < c.plain) {
        EXPECT_EQ(fileWrites[i].size, last ? c.bytes % kBuffer : kBuffer) << "write " << i << " is a buffer";
      } else if (!last) {
        EXPECT_EQ(end % 4096, 0) << "write " << i << " ends on a page boundary";
      }
    }
    if (c.growths > 0) {
      EXPECT_EQ(growths[0].at, static_cast<off_t>(kGrownFrom / kBuffer * kBuffer + kBuffer)) << "after 16 buffers";
      ASSERT_FALSE(cuts.empty());
      EXPECT_EQ(cuts.back(), c.refused ? static_cast<off_t>(growths[0].at) : static_cast<off_t>(c.bytes))
          << "cut to the bytes it was given";
    } else {
      EXPECT_TRUE(cuts.empty());
    }
  }
}

struct HeldFailure {
  const char* why;
  ssize_t takes;  ///< bytes the write of the held ones takes, or -1
  int error;      ///< else the number it fails with
  uint16_t status;
};

const HeldFailure kHeldFailures[] = {
    {"it takes fewer bytes: the disk is full", 1, 0, kErrorDiskFull},
    {"it is refused as the disk is full", -1, ENOSPC, kErrorDiskFull},
    {"it is refused for another reason", -1, EIO, EIO},
};

// The bytes the last full buffer left over go at the close: where they cannot
// be written, the former file stays and the close says so, as the buffer's
// own write would have.
TEST_F(ReplacingOutput, TheLastPagesBytesThatCannotBeWrittenKeepTheFormer) {
  std::string target = dir.path("CONTROL.ALT");
  for (const HeldFailure& c : kHeldFailures) {
    SCOPED_TRACE(c.why);
    IoStatus = 0;
    writeFile(target, "former");
    recordFileCalls();
    shortHeldWrite = c.takes;
    heldWriteError = c.error;
    createAt(target);
    writeBytes(std::string(20 * kBuffer - 2, 'b'));
    EXPECT_EQ(IoStatus, 0) << "the full buffers went out";
    closeFile(file);
    shortHeldWrite = -1;
    heldWriteError = 0;
    platform::posix::restoreSystemCalls();
    EXPECT_EQ(IoStatus, c.status);
    EXPECT_EQ(readFile(target), "former");
    EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
  }
}

int consoleWrites = 0;

// The console finds the disk full once, as a disk CONTROL.ALT's growth filled would.
ssize_t consoleFindingTheDiskFull(int fd, const void* bytes, size_t count) {
  if (fd != 1) return recordingWrite(fd, bytes, count);
  if (consoleWrites++ > 0) return static_cast<ssize_t>(count);
  errno = ENOSPC;
  return -1;
}

// A write to another file that finds the disk full gets back the space the
// replacing file was grown by ahead of its bytes and is tried once more; the
// replacing file goes on a buffer at a time, as it comes, and is whole.
TEST_F(ReplacingOutput, AWriteBesideThatFindsTheDiskFullGetsTheGrowthBack) {
  std::string target = dir.path("CONTROL.ALT");
  recordFileCalls();
  platform::posix::systemCalls.write = consoleFindingTheDiskFull;
  consoleWrites = 0;
  createAt(target);
  std::string bytes(20 * kBuffer + 1000, 'g');
  writeText(file, viewOf(bytes));
  ASSERT_EQ(growths.size(), 1u);
  uint16_t taken = 0;
  EXPECT_EQ(platform::writeBlock(platform::kStandardOutput, text("dots").bytes, 4, taken), 0);
  EXPECT_EQ(taken, 4);
  EXPECT_EQ(consoleWrites, 2) << "tried once more";
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0], static_cast<off_t>(20 * kBuffer)) << "cut to the bytes it was given";
  size_t before = fileWrites.size();
  writeBytes(std::string(3 * kBuffer, 'h'));
  closeFile(file);
  platform::posix::restoreSystemCalls();
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(growths.size(), 1u) << "never grown again";
  ASSERT_EQ(fileWrites.size(), before + 5);
  EXPECT_LT(fileWrites[before].size, 4096u) << "what waited goes first";
  EXPECT_EQ(fileWrites[before + 1].size, kBuffer) << "then each buffer as it comes";
  EXPECT_EQ(readFile(target), bytes + std::string(3 * kBuffer, 'h') + "\r\n");
}

TEST_F(ReplacingOutput, DevicesAndFifosAreWrittenDirectly) {
  createAt("/dev/null");
  ASSERT_EQ(IoStatus, 0);
  EXPECT_EQ(file.afterWrite, drainToDevice) << "a device gets its bytes at each group's end";
  writeBytes("gone");
  closeFile(file);
  EXPECT_EQ(IoStatus, 0);

  // What reaches a FIFO before a stop is seen: it gets each buffer as it fills.
  std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 1 << 16), 1 << 16);
  createAt(fifo);
  ASSERT_EQ(IoStatus, 0);
  fileWrites.clear();
  platform::posix::systemCalls.write = recordingWrite;
  std::string through = std::string(2 * 16385, 't') + "through";
  writeBytes(through);
  closeFile(file);
  platform::posix::restoreSystemCalls();
  std::vector<size_t> sizes;
  for (const FileWrite& w : fileWrites) sizes.push_back(w.size);
  EXPECT_EQ(sizes, (std::vector<size_t>{16385, 16385, 9}));
  std::string got(through.size() + 2, '\0');
  EXPECT_EQ(read(reader, got.data(), got.size()), static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got, through + "\r\n");
  close(reader);
  EXPECT_EQ(listDirectory(dir.root), "fifo");
}

// /dev/fd/N names the descriptor itself, whatever it is: a pipe or a socket
// there is written through it (Linux would refuse to open a socket by name),
// and a closed one cannot be created.
TEST_F(ReplacingOutput, ADescriptorNameIsWrittenThroughTheDescriptor) {
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int ends[2];
    // Both calls fill the pair so that what is written to ends[1] can be read from ends[0], which
    // lets one body serve the two cases.
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
    int reader = ends[0], writer = ends[1];
    createAt("/dev/fd/" + std::to_string(writer));
    ASSERT_EQ(IoStatus, 0);
    writeBytes("through");
    closeFile(file);
    EXPECT_EQ(IoStatus, 0);
    close(writer);
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 9);
    EXPECT_EQ(std::string(got), "through\r\n");
    close(reader);
  }
  // Relies on the test process having no descriptor 999 open.
  createAt("/dev/fd/999");
  EXPECT_EQ(takeIoStatus(), EBADF);
  EXPECT_EQ(file.mode, FileMode::closed);
}

// Until it is complete the new file has no name: the folder shows the former
// file alone, even to a SIGKILL; where the file system cannot make one
// without a name, it is .namefit-XXXXXX meanwhile.
TEST_F(ReplacingOutput, TheNewFileHasNoNameUntilItIsComplete) {
  for (bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "named");
    platform::posix::restoreSystemCalls();
    if (!nameless) platform::posix::systemCalls.openat = openWithoutNameless;
    for (bool existed : {true, false}) {
      std::string target = dir.path(existed ? "CONTROL.ALT" : "NEW.ALT");
      writeFile(dir.path("CONTROL.ALT"), "former");
      createAt(target);
      ASSERT_EQ(IoStatus, 0);
      writeBytes(std::string(20000, 'n'));
      std::string during = listDirectory(dir.root);
      EXPECT_EQ(during.find(".namefit-") == std::string::npos, nameless) << during;
      EXPECT_TRUE(testing_support::isReplacing(getpid(), dir.root));
      closeFile(file);
      EXPECT_EQ(IoStatus, 0);
      EXPECT_EQ(readFile(target), std::string(20000, 'n') + "\r\n");
      EXPECT_EQ(listDirectory(dir.root), existed ? "CONTROL.ALT" : "CONTROL.ALT NEW.ALT");
      unlink(dir.path("NEW.ALT").c_str());
    }
  }
}

// Another run's temporary file may have the name drawn: the next name is tried,
// for a named file as it is made, for one without a name as it is linked
// beside an existing target.
TEST_F(ReplacingOutput, ATemporaryNameAlreadyTakenIsPassedOver) {
  namesTried = 0;
  platform::posix::systemCalls.openat = [](int folder, const char* path, int flags, mode_t mode) -> int {
    if ((flags & O_EXCL) && ++namesTried < 3) {
      errno = EEXIST;
      return -1;
    }
    return openWithoutNameless(folder, path, flags, mode);
  };
  createAt(dir.path("CONTROL.ALT"));
  ASSERT_EQ(IoStatus, 0);
  writeBytes("new");
  closeFile(file);
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(namesTried, 3);
  EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), "new\r\n");
  EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");

  platform::posix::restoreSystemCalls();
  namesTried = 0;
  platform::posix::systemCalls.linkat = [](int from, const char* fromPath, int to, const char* toPath, int flags) {
    if (strstr(toPath, ".namefit-") && ++namesTried < 3) {
      errno = EEXIST;
      return -1;
    }
    return ::linkat(from, fromPath, to, toPath, flags);
  };
  createAt(dir.path("CONTROL.ALT"));
  writeBytes("newer");
  closeFile(file);
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(namesTried, 3);
  EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), "newer\r\n");
  EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");
}

// A folder under `root` as deep as it takes for its path, a slash and `leaf`
// to be `total` bytes: parts of at most 200 bytes.
std::string folderForNameOf(const std::string& root, size_t total, const std::string& leaf) {
  std::string folder = root;
  mkdir(folder.c_str(), 0755);
  size_t wanted = total - 1 - leaf.size();
  while (folder.size() < wanted) {
    size_t left = wanted - folder.size();  // a part costs its slash too; never leave one byte
    size_t part = left <= 201 ? left - 1 : (left == 202 ? 199 : 200);
    folder += "/" + std::string(part, 'd');
    mkdir(folder.c_str(), 0755);
  }
  return folder;
}

// Every name is taken in its folder, so a temporary name is one entry there
// whatever the path's length: names up to 4,095 bytes, the longest Linux
// takes, are replaced and made, with or without a name meanwhile.
TEST_F(ReplacingOutput, TheLongestNamesLinuxTakesAreReplacedAndMade) {
  for (size_t length = 4092; length <= 4095; ++length) {
    std::string folder = folderForNameOf(dir.path(std::to_string(length)), length, "CONTROL.ALT");
    std::string target = folder + "/CONTROL.ALT";
    ASSERT_EQ(target.size(), length);
    for (bool nameless : {true, false}) {
      for (bool existed : {true, false}) {
        SCOPED_TRACE(std::to_string(length) + (nameless ? " nameless" : " named") +
                     (existed ? ", replaced" : ", made"));
        IoStatus = 0;
        platform::posix::restoreSystemCalls();
        if (!nameless) platform::posix::systemCalls.openat = openWithoutNameless;
        unlink(target.c_str());
        if (existed) writeFile(target, "former");
        createAt(target);
        ASSERT_EQ(IoStatus, 0);
        writeBytes("new");
        closeFile(file);
        EXPECT_EQ(IoStatus, 0);
        EXPECT_EQ(readFile(target), "new\r\n");
        EXPECT_EQ(listDirectory(folder), "CONTROL.ALT");
      }
    }
  }
}

// Where the system does not tell a mount point (Linux before 5.8), a file
// bound over CONTROL.ALT is found out by the rename once the file is complete:
// the bound file and the former under it stay, and nothing else is left.
TEST_F(ReplacingOutput, AMountPointTheSystemDoesNotTellOfIsKeptByTheRename) {
  std::string target = dir.path("CONTROL.ALT");
  writeFile(target, "former");
  writeFile(dir.path("bound"), "bound");
  if (geteuid() != 0 || !testing_support::succeeds("mount --bind '" + dir.path("bound") + "' '" + target + "'"))
    GTEST_SKIP() << "bind mount not tried: it needs root and mount --bind";
  platform::posix::systemCalls.statx = [](int folder, const char* path, int flags, unsigned mask,
                                          struct statx* status) {
    int result = ::statx(folder, path, flags, mask, status);
    status->stx_attributes_mask = 0;  // as older kernels answer
    return result;
  };
  createAt(target);
  EXPECT_EQ(IoStatus, 0);
  writeBytes("new");
  closeFile(file);
  std::string bound = readFile(target);
  testing_support::succeeds("umount '" + target + "'");
  EXPECT_EQ(IoStatus, EBUSY);
  EXPECT_EQ(bound, "bound");
  EXPECT_EQ(readFile(target), "former");
  EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT bound");
}

// What the new file takes over from a former (its ACL, its attributes) is read
// into pages taken at the start: without them the file is refused then, not
// after the conversion, and not replaced with less than the former had.
TEST_F(ReplacingOutput, AFormerWithoutRoomToCarryItsAttributesIsRefusedAtTheStart) {
  std::string target = dir.path("CONTROL.ALT");
  writeFile(target, "former");
  platform::posix::systemCalls.mapPages = [](size_t) -> void* { return nullptr; };
  createAt(target);
  EXPECT_EQ(takeIoStatus(), ENOMEM);
  EXPECT_EQ(file.mode, FileMode::closed);
  EXPECT_EQ(readFile(target), "former");
  EXPECT_EQ(listDirectory(dir.root), "CONTROL.ALT");

  createAt(dir.path("NEW.ALT"));  // nothing to carry over: no room needed
  writeBytes("new");
  closeFile(file);
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(readFile(dir.path("NEW.ALT")), "new\r\n");
}

// The last descriptor given to the replaced close; -1 means that none was.
int closedDescriptor;

// A descriptor must fit the 16-bit handle whole, or the open is refused.
TEST_F(ReplacingOutput, ADescriptorBeyond16BitsIsRefusedAndClosed) {
  const std::string kTargets[] = {"", dir.path("CONTROL.ALT"), "/dev/null"};  // "": reading CONTROL.DAT
  const std::string input = dir.path("CONTROL.DAT");
  writeFile(input, "x");
  for (const std::string& target : kTargets) {
    SCOPED_TRACE(target);
    IoStatus = 0;
    closedDescriptor = -1;
    platform::posix::systemCalls.openat = [](int folder, const char* path, int flags, mode_t mode) -> int {
      int fd = ::openat(folder, path, flags, mode);
      if (fd >= 0 && (flags & O_TMPFILE) != O_DIRECTORY) {  // a file, not the folder it goes into
        ::close(fd);
        return 70000;
      }
      return fd;
    };
    platform::posix::systemCalls.close = [](int fd) -> int {
      if (fd != 70000) return ::close(fd);  // the folder the file goes into
      closedDescriptor = fd;
      return 0;
    };
    if (target.empty()) {
      bindFile(file, viewOf(input));
      openForReading(file);
    } else {
      createAt(target);
    }
    platform::posix::restoreSystemCalls();
    EXPECT_EQ(takeIoStatus(), EMFILE);
    EXPECT_EQ(file.mode, FileMode::closed);
    EXPECT_EQ(closedDescriptor, 70000);
    EXPECT_EQ(listDirectory(dir.root), "CONTROL.DAT");
  }
}

TEST_F(ReplacingOutput, TheReplacingFileKeepsTheFormerOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  std::string target = dir.path("CONTROL.ALT");
  writeFile(target, "former");
  // Owner and group are set before the mode, because a change of ownership can clear set-id bits.
  ASSERT_EQ(chown(target.c_str(), 4242, 4343), 0);
  chmod(target.c_str(), 02640);  // the set-group bit survives the ownership change
  createAt(target);
  writeBytes("new");
  closeFile(file);
  struct stat status;
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4242u);
  EXPECT_EQ(status.st_gid, 4343u);
  // 07777 keeps the set-id and sticky bits in the comparison; 0777 would hide a lost set-group
  // bit.
  EXPECT_EQ(status.st_mode & 07777, 02640u);
}

}  // namespace
