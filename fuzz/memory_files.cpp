// The in-memory file system: descriptors from 100 up, standard output captured.
#include "fuzz/memory_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/posix/posix.h"

namespace fuzzing {

// The state shared between a fuzzer and the calls below. useMemoryFiles resets it whole, so a
// fuzzer fills in files and settings after that call and before the run.
MemoryFiles memory;

namespace {

// Well above 0 to 2, so that no opened file can be mistaken for standard output, which writeFile
// and statusOf test for by number.
constexpr int kFirstDescriptor = 100;
constexpr int kStandardOutput = 1;

struct OpenFile {
  std::string path;
  size_t offset;
  bool directory;
};
std::map<int, OpenFile> descriptors;
int nextDescriptor = kFirstDescriptor;
size_t readsMade = 0;

// Fails as a system call does, with errno set and -1 returned, so a call can hand the result
// straight on.
int refuse(int error) {
  errno = error;
  return -1;
}

// SIGINT being ignored is the sign that the run is already ending. Passing no new action makes
// sigaction only report the present one.
bool wayOutBegun() {
  struct sigaction current;
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// Every counted call returns through here.
template <typename Result>
Result returning(Result result) {
  // The first open sets callsMade to 1, so its own return compares 1 with interruptAtCall and the
  // next one 2. The compared number is never 0, which is why 0 means no Ctrl-C.
  if (memory.callsMade > 0 && ++memory.callsMade - 1 == memory.interruptAtCall && !wayOutBegun()) {
    // The handler may change errno, and the program must still see the error of the call that was
    // interrupted.
    int error = errno;
    memory.interrupted = true;
    // Noted before the raise, because the handler may end the run by a jump and never come back
    // here.
    memory.interruptedAfterRename = memory.renamed;
    raise(SIGINT);
    errno = error;
  }
  return result;
}

// A name as the program gives it, in the folder a descriptor holds: the files
// are kept by their names from the current folder.
std::string nameIn(int folder, const char* path) {
  // With a folder opened as "/tmp", "a" becomes "/tmp/a"; with "/" it becomes "/a", without a
  // doubled slash. An absolute path, the current folder or an unknown descriptor leaves the name
  // as given.
  auto open = descriptors.find(folder);
  if (folder == AT_FDCWD || path[0] == '/' || open == descriptors.end() || open->second.path == ".") return path;
  const std::string& in = open->second.path;
  return in + (in.back() == '/' ? "" : "/") + path;
}

int openFile(int folder, const char* path, int flags, mode_t) {
  if (memory.callsMade == 0) memory.callsMade = 1;  // counting starts
  // On Linux O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared and this test
  // stands before the one for folders.
  if ((flags & O_TMPFILE) == O_TMPFILE) return returning(refuse(EOPNOTSUPP));  // the named temporary file
  std::string name = nameIn(folder, path);
  if (flags & O_DIRECTORY) {
    // Any folder name opens, as the map keeps files only and has no folders to look for.
    descriptors[nextDescriptor] = {name, 0, true};
    return returning(nextDescriptor++);
  }
  bool exists = memory.files.count(name) != 0;
  if ((flags & O_ACCMODE) != O_RDONLY) {
    if ((flags & O_CREAT) && (flags & O_EXCL) && exists) return returning(refuse(EEXIST));
    if (!(flags & O_CREAT) && !exists) return returning(refuse(ENOENT));
    // Indexing the map creates a missing file, and clear empties one that is to be truncated.
    if (!exists || (flags & O_TRUNC)) memory.files[name].clear();
  } else if (!exists) {
    return returning(refuse(ENOENT));
  }
  descriptors[nextDescriptor] = {name, 0, false};
  // Numbers are not reused within a run, so a descriptor used after its close gets EBADF and not
  // another file.
  return returning(nextDescriptor++);
}

ssize_t readFile(int fd, void* into, size_t count) {
  auto open = descriptors.find(fd);
  if (open == descriptors.end() || open->second.directory) return returning(refuse(EBADF));
  const std::string& bytes = memory.files[open->second.path];
  if (!memory.readSizes.empty()) {
    // The sizes are taken in turn over the reads of all files together: with {3, 0} the first read
    // gives at most 3 bytes, the second what was asked, the third at most 3 again.
    size_t most = memory.readSizes[readsMade++ % memory.readSizes.size()];
    if (most != 0 && most < count) count = most;
  }
  size_t left = bytes.size() - open->second.offset;
  // At the end of the file nothing is left, so the read gives 0, the usual sign of end of file.
  size_t given = left < count ? left : count;
  memcpy(into, bytes.data() + open->second.offset, given);
  open->second.offset += given;
  return returning(static_cast<ssize_t>(given));
}

ssize_t writeFile(int fd, const void* from, size_t count) {
  const char* bytes = static_cast<const char*>(from);
  if (fd == kStandardOutput) {
    memory.console.append(bytes, count);
    return returning(static_cast<ssize_t>(count));
  }
  auto open = descriptors.find(fd);
  if (open == descriptors.end() || open->second.directory) return returning(refuse(EBADF));
  std::string& file = memory.files[open->second.path];
  size_t taken = count;
  if (memory.diskRoom != 0) {
    // The limit holds for each file by itself. With diskRoom 100 and 90 bytes in the file, a write
    // of 20 takes 10 and returns 10; the next finds no room and fails with ENOSPC.
    size_t room = file.size() < memory.diskRoom ? memory.diskRoom - file.size() : 0;
    if (room < count) {
      memory.diskFilled = true;
      if (room == 0) return returning(refuse(ENOSPC));
      taken = room;
    }
  }
  file.append(bytes, taken);
  return returning(static_cast<ssize_t>(taken));
}

int closeFile(int fd) { return returning(descriptors.erase(fd) ? 0 : refuse(EBADF)); }

// Each name its own inode, standard output another: no file is the console.
void describe(struct stat* status, mode_t kind, const std::string& path) {
  memset(status, 0, sizeof *status);
  status->st_mode = kind | 0644;
  // Starting at 2 keeps clear of the 1 that statusOf gives standard output. The number depends on
  // the name alone, so asking by descriptor or by name gives the same one.
  status->st_ino = 2 + std::hash<std::string>{}(path) % 1000000;
}

int statusOf(int fd, struct stat* status) {
  if (fd == kStandardOutput) {
    describe(status, memory.consoleIsDevice ? S_IFCHR : S_IFREG, "");
    status->st_ino = 1;
    return returning(0);
  }
  auto open = descriptors.find(fd);
  if (open == descriptors.end()) return returning(refuse(EBADF));
  describe(status, open->second.directory ? S_IFDIR : S_IFREG, open->second.path);
  return returning(0);
}

// Returns directly and not through returning, so it is not counted and no Ctrl-C can come in it.
int statusOfName(int folder, const char* path, struct stat* status, int) {
  std::string name = nameIn(folder, path);
  if (name == ".") {
    describe(status, S_IFDIR, name);
    return 0;
  }
  if (!memory.files.count(name)) return refuse(ENOENT);
  describe(status, S_IFREG, name);
  return 0;
}

int syncFile(int fd) { return returning(descriptors.count(fd) ? 0 : refuse(EBADF)); }

// A file system without fallocate, as FAT is: a file written in whole pages
// would go out as it comes, cut back to what it was given, and gathers nothing.
int allocate(int, int, off_t, off_t) { return returning(refuse(EOPNOTSUPP)); }
ssize_t writePieces(int, const struct iovec*, int) { return returning(refuse(EINVAL)); }
// As with the real call, a longer length fills the file up with zero bytes; the read offset stays
// where it was.
int truncateFile(int fd, off_t length) {
  auto open = descriptors.find(fd);
  if (open == descriptors.end() || open->second.directory || length < 0) return returning(refuse(EINVAL));
  memory.files[open->second.path].resize(static_cast<size_t>(length));
  return returning(0);
}

int renameFile(int fromFolder, const char* from, int toFolder, const char* to) {
  auto found = memory.files.find(nameIn(fromFolder, from));
  if (found == memory.files.end()) return returning(refuse(ENOENT));
  std::string bytes = std::move(found->second);
  // Erased before the new name is stored, so that a rename onto the same name keeps the file. A
  // file already under the new name is replaced.
  memory.files.erase(found);
  memory.files[nameIn(toFolder, to)] = std::move(bytes);
  // Set before returning, so a Ctrl-C arriving as the rename itself returns counts as one after
  // it.
  memory.renamed = true;
  return returning(0);
}

ssize_t readLink(int, const char*, char*, size_t) { return refuse(EINVAL); }

int unlinkFile(int folder, const char* path, int) {
  return memory.files.erase(nameIn(folder, path)) ? 0 : refuse(ENOENT);
}

int changeMode(int fd, mode_t) { return descriptors.count(fd) ? 0 : refuse(EBADF); }

int changeOwner(int fd, uid_t, gid_t) { return descriptors.count(fd) ? 0 : refuse(EBADF); }

// The inputs never name a descriptor (/dev/fd/N).
int duplicate(int) { return refuse(EBADF); }

// No links, no attributes, no flags: a file system like FAT's.
int link(int, const char*, int, const char*, int) { return refuse(EPERM); }
ssize_t getAttribute(int, const char*, void*, size_t) { return refuse(ENOTSUP); }
int setAttribute(int, const char*, const void*, size_t, int) { return refuse(ENOTSUP); }
ssize_t listAttributes(int, char*, size_t) { return refuse(ENOTSUP); }
int removeAttribute(int, const char*) { return refuse(ENOTSUP); }
int inodeFlags(int, unsigned*) { return refuse(ENOTTY); }
int extendedStatus(int, const char*, int, unsigned, struct statx*) { return refuse(ENOSYS); }
// Zeroed, as fresh pages from the system are.
void* takePages(size_t bytes) { return std::calloc(1, bytes); }
void givePagesBack(void* pages, size_t) { std::free(pages); }

}  // namespace

// Must come before each run: a run that ended by a jump may leave descriptors open, and starting
// the numbers and read sizes afresh makes the same input repeat exactly.
void useMemoryFiles() {
  memory = MemoryFiles{};
  descriptors.clear();
  nextDescriptor = kFirstDescriptor;
  readsMade = 0;
  platform::posix::systemCalls = {
      .openat = openFile,
      .read = readFile,
      .write = writeFile,
      .writev = writePieces,
      .close = closeFile,
      .fstat = statusOf,
      .fstatat = statusOfName,
      .fsync = syncFile,
      .fallocate = allocate,
      .ftruncate = truncateFile,
      .renameat = renameFile,
      .readlinkat = readLink,
      .unlinkat = unlinkFile,
      .fchmod = changeMode,
      .fchown = changeOwner,
      .dup = duplicate,
      .linkat = link,
      .fgetxattr = getAttribute,
      .fsetxattr = setAttribute,
      .flistxattr = listAttributes,
      .fremovexattr = removeAttribute,
      .inodeFlags = inodeFlags,
      .statx = extendedStatus,
      .mapPages = takePages,
      .unmapPages = givePagesBack,
  };
}

}  // namespace fuzzing
