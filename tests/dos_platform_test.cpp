// The DOS platform's logic on a fake DOS behind its seam: the order of the
// replacing steps and a stop at each of them, critical errors, the bounce
// buffer, and the Ctrl-C and critical-error vectors. dosbox raises neither
// int 23h nor int 24h, so this is where their handling is proved. Then the
// XMS calls on fake drivers behind a fake flat mode.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/files.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/xms.h"
#include "platform/profile.h"

namespace {

using namespace platform::dos;
using platform::ErrorNumber;
using platform::Handle;

// A directory of files, a few devices and a vector table, with a log of the
// calls made and faults to inject at a chosen call.
struct FakeDos {
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::set<std::string> readOnly;
  struct Open {
    std::string name;
    bool device;
    size_t position;
  };
  std::map<uint16_t, Open> handles;
  uint16_t nextHandle = 5;
  int unique = 0;
  std::vector<std::string> log;
  std::map<uint8_t, uint32_t> vectors;
  int calls = 0;
  int interruptAt = -1;      ///< Ctrl-C comes at this call, before it acts
  bool noteAfterCall = false;  ///< ...or, as for a DPMI client, is noted once the call is back
  int failAt = -1;           ///< this call fails with failWith...
  uint16_t failWith = 0;
  int criticalNumber = -1;   ///< ...through int 24h with this number, when set
  bool carryClear = false;   ///< ...and returns as FreeDOS does a failed read: carry clear, 0 bytes
  size_t diskRoom = SIZE_MAX;
};
FakeDos fake;

std::string nameAt(const void* address) {
  std::string name = static_cast<const char*>(address);
  if (name.rfind(".\\", 0) == 0) name = name.substr(2);
  return name;
}

void fail(Registers& r, uint16_t error) {
  r.carry = true;
  r.ax = error;
}

uint16_t open(const std::string& name, bool device) {
  uint16_t handle = fake.nextHandle++;
  fake.handles[handle] = {name, device, 0};
  return handle;
}

void act(Registers& r) {
  uint8_t function = static_cast<uint8_t>(r.ax >> 8), sub = static_cast<uint8_t>(r.ax);
  char entry[16];
  snprintf(entry, sizeof entry, "%02X", function);
  std::string line = entry;
  switch (function) {
    case kGetVector: {
      uint32_t v = fake.vectors[sub];
      r.es = static_cast<uint16_t>(v >> 16);
      r.bx = static_cast<uint16_t>(v);
      return;  // vectors are not logged
    }
    case kSetVector:
      fake.vectors[sub] = static_cast<uint32_t>(r.ds) << 16 | r.dx;
      return;
    case kAttributes: {
      std::string name = nameAt(r.address);
      line += " " + name;
      if (fake.directories.count(name)) r.cx = 0x10;
      else if (fake.files.count(name)) r.cx = fake.readOnly.count(name) ? 0x21 : 0x20;
      else fail(r, kFileNotFound);
      break;
    }
    case kOpen: {
      std::string name = nameAt(r.address);
      line += " " + name;
      if (name == "NUL") r.ax = open(name, true);
      else if (fake.directories.count(name)) fail(r, kAccessDenied);
      else if (!fake.files.count(name)) fail(r, kFileNotFound);
      else if (sub != 0 && fake.readOnly.count(name)) fail(r, kAccessDenied);
      else r.ax = open(name, false);
      break;
    }
    case kCreateUnique: {
      char* path = static_cast<char*>(const_cast<void*>(r.address));
      line += std::string(" ") + path;
      snprintf(path + strlen(path), 14, "UNIQ%04d", ++fake.unique);
      std::string name = nameAt(path);
      fake.files[name] = "";
      r.ax = open(name, false);
      break;
    }
    case kClose:
      if (!fake.handles.erase(r.bx)) fail(r, 6);
      break;
    case kCommit:
      break;
    case kRead: {
      FakeDos::Open& o = fake.handles.at(r.bx);
      const std::string& bytes = fake.files[o.name];
      size_t n = std::min<size_t>(r.cx, bytes.size() - o.position);
      memcpy(const_cast<void*>(r.address), bytes.data() + o.position, n);
      o.position += n;
      r.ax = static_cast<uint16_t>(n);
      break;
    }
    case kWrite: {
      FakeDos::Open& o = fake.handles.at(r.bx);
      size_t n = std::min<size_t>(r.cx, fake.diskRoom);
      if (!o.device) fake.files[o.name].append(static_cast<const char*>(r.address), n);
      fake.diskRoom -= fake.diskRoom == SIZE_MAX ? 0 : n;
      r.ax = static_cast<uint16_t>(n);
      break;
    }
    case kDelete: {
      std::string name = nameAt(r.address);
      line += " " + name;
      if (!fake.files.erase(name)) fail(r, kFileNotFound);
      break;
    }
    case kRename: {
      std::string from = nameAt(r.address), to = nameAt(r.secondAddress);
      line += " " + from + " " + to;
      if (!fake.files.count(from)) fail(r, kFileNotFound);
      else if (fake.files.count(to)) fail(r, kAccessDenied);  // 56h never replaces
      else {
        fake.files[to] = fake.files[from];
        fake.files.erase(from);
      }
      break;
    }
    case kDeviceControl:
      r.dx = fake.handles.count(r.bx) && fake.handles[r.bx].device ? 0x80 : 0;
      break;
    default:
      ADD_FAILURE() << "unexpected DOS function " << line;
  }
  fake.log.push_back(line);
}

void fakeCall(Registers& r) {
  r.carry = false;
  uint8_t function = static_cast<uint8_t>(r.ax >> 8);
  if (function == kGetVector || function == kSetVector) return act(r);  // not counted
  int index = fake.calls++;
  if (index == fake.interruptAt && !fake.noteAfterCall) namefitOnBreak();
  if (index == fake.failAt) {
    fake.log.push_back("failed");
    if (fake.criticalNumber >= 0) namefitCriticalError = static_cast<uint16_t>(0x100 | fake.criticalNumber);
    if (fake.carryClear) {
      r.ax = 0;
      return;
    }
    fail(r, fake.criticalNumber >= 0 ? 83 : fake.failWith);  // 83: failed through int 24h
    return;
  }
  act(r);
  if (index == fake.interruptAt && fake.noteAfterCall) noteInterrupt();
}

bool alwaysReachable(const void*, uint32_t) { return true; }
bool neverReachable(const void*, uint32_t) { return false; }
uint8_t bounce[16];

std::jmp_buf wayOut;
bool tookWayOut = false;
void takeWayOut() {  // as the real one: abandon, and never return
  tookWayOut = true;
  ignoreInterrupt();
  abandonReplacements();
  std::longjmp(wayOut, 1);
}

const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

class DosPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeDos{};
    machine = {fakeCall, alwaysReachable, bounce, sizeof bounce, 0xAAAA0001, 0xAAAA0002};
    platform::selectProfile(platform::kRealModeProfile);
    tookWayOut = false;
  }
  void TearDown() override {
    ignoreInterrupt();
    abandonReplacements();
    restoreHandlers();
    platform::selectProfile(platform::kRealModeProfile);
  }

  Handle create(const char* name, ErrorNumber expected = 0) {
    Handle handle = 0;
    EXPECT_EQ(createFile(text(name), handle), expected);
    return handle;
  }
  void write(Handle handle, const std::string& bytes) {
    uint16_t taken = 0;
    EXPECT_EQ(writeBlock(handle, text(bytes.c_str()), static_cast<uint16_t>(bytes.size()), taken), 0);
  }
  // Closes under a way out that may be taken meanwhile.
  ErrorNumber closeWithWayOut(Handle handle) {
    armInterrupt(takeWayOut);
    volatile ErrorNumber result = 0xFFFF;
    if (setjmp(wayOut) == 0) result = closeHandle(handle);
    return result;
  }
  std::string logFrom(size_t first) {
    std::string all;
    for (size_t i = first; i < fake.log.size(); ++i) all += (all.empty() ? "" : " | ") + fake.log[i];
    return all;
  }
};

TEST_F(DosPlatform, ReplacingWritesAUniqueFileCommitsItAndSwapsItInWithTwoRenames) {
  fake.files["CONTROL.ALT"] = "former";
  Handle handle = create("CONTROL.ALT");
  EXPECT_EQ(logFrom(0), "43 CONTROL.ALT | 3D CONTROL.ALT | 44 | 3E | 5A .\\");
  write(handle, "new");
  EXPECT_EQ(fake.files["CONTROL.ALT"], "former") << "untouched until the close";
  size_t before = fake.log.size();
  EXPECT_EQ(closeHandle(handle), 0);
  EXPECT_EQ(logFrom(before),
            "68 | 3E | 5A .\\ | 3E | 41 UNIQ0002 | 56 CONTROL.ALT UNIQ0002 | 56 UNIQ0001 CONTROL.ALT | 41 UNIQ0002");
  EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"CONTROL.ALT", "new"}}));
}

TEST_F(DosPlatform, WithoutAFormerFileTheNewOneIsRenamedIntoPlace) {
  Handle handle = create("OUT\\CONTROL.ALT");
  write(handle, "new");
  EXPECT_EQ(closeHandle(handle), 0);
  EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"OUT\\CONTROL.ALT", "new"}}));
  EXPECT_EQ(fake.log[2], "5A OUT\\") << "the unique file goes into the target's own directory";
}

TEST_F(DosPlatform, TheUniqueFileGoesIntoTheCurrentDirectoryOfTheTargetsDrive) {
  create("C:X.ALT");
  EXPECT_EQ(fake.log.back(), "5A C:.\\") << "5Ah on a bare drive would use its root";
}

// Ctrl-C at each DOS call of the close. Before the renames it ends the run
// with the former in place and nothing left over: in real mode inside the
// call, before it acts; in protected mode just before the first rename. From
// the first rename (call 5) on it is ignored: the new file goes in place and
// the run goes on, so it never ends as interrupted with CONTROL.ALT replaced.
TEST_F(DosPlatform, AStopAtAnyStepOfTheCloseLosesNothingAndLeavesNothing) {
  fake.files["CONTROL.ALT"] = "former";
  Handle handle = create("CONTROL.ALT");
  write(handle, "new");
  int firstCall = fake.calls;
  closeHandle(handle);
  int closeCalls = fake.calls - firstCall;
  ASSERT_EQ(closeCalls, 8);

  for (const platform::Profile* profile : {&platform::kRealModeProfile, &platform::kProtectedModeProfile}) {
    platform::selectProfile(*profile);
    for (int k = 0; k < closeCalls; ++k) {
      SCOPED_TRACE(std::string(profile->interruptAfterCall ? "protected" : "real") + " mode, stop at close call " +
                   std::to_string(k));
      fake = FakeDos{};
      fake.files["CONTROL.ALT"] = "former";
      handle = create("CONTROL.ALT");
      write(handle, "new");
      fake.interruptAt = fake.calls + k;
      ErrorNumber closed = closeWithWayOut(handle);
      bool placed = k >= 5;  // call 5 is the first rename
      EXPECT_EQ(tookWayOut, !placed);
      if (placed) {
        EXPECT_EQ(closed, 0);
      }
      EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"CONTROL.ALT", placed ? "new" : "former"}}));
      EXPECT_TRUE(fake.handles.empty());
      tookWayOut = false;
    }
  }
}

TEST_F(DosPlatform, AStopWhileWritingDeletesTheUniqueFile) {
  fake.files["CONTROL.ALT"] = "former";
  Handle handle = create("CONTROL.ALT");
  write(handle, "half");
  abandonReplacements();
  EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"CONTROL.ALT", "former"}}));
  EXPECT_TRUE(fake.handles.empty());
}

struct RefusalCase {
  const char* why;
  int failAt;  ///< index of the failing call from the close on
  uint16_t error;
};

TEST_F(DosPlatform, AFailedStepOfTheClosePutsTheFormerBackAndReportsTheNumber) {
  const RefusalCase cases[] = {
      {"the commit", 0, 29},
      {"the close", 1, 6},
      {"the second unique name", 2, 4},
      {"moving the former aside", 5, 5},
      {"renaming the new file into place", 6, 5},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.why);
    fake = FakeDos{};
    fake.files["CONTROL.ALT"] = "former";
    Handle handle = create("CONTROL.ALT");
    write(handle, "new");
    fake.failAt = fake.calls + c.failAt;
    fake.failWith = c.error;
    EXPECT_EQ(closeHandle(handle), c.error);
    fake.handles.erase(handle);  // a failed close in the fake leaves it listed
    EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"CONTROL.ALT", "former"}}));
  }
}

TEST_F(DosPlatform, AShortWriteKeepsTheFormerFile) {
  fake.files["CONTROL.ALT"] = "former";
  Handle handle = create("CONTROL.ALT");
  fake.diskRoom = 2;
  uint16_t taken = 0;
  EXPECT_EQ(writeBlock(handle, text("new"), 3, taken), 0);
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(closeHandle(handle), 0) << "the short write was reported when it happened";
  EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"CONTROL.ALT", "former"}}));
}

TEST_F(DosPlatform, AReadOnlyFileOrAFolderIsRefusedLikeAFailedCreate) {
  fake.files["CONTROL.ALT"] = "former";
  fake.readOnly.insert("CONTROL.ALT");
  fake.directories.insert("FOLDER");
  create("CONTROL.ALT", kAccessDenied);
  create("FOLDER", kAccessDenied);
  EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"CONTROL.ALT", "former"}}));
}

TEST_F(DosPlatform, ADeviceIsWrittenDirectly) {
  Handle handle = create("NUL");
  write(handle, "bytes");
  size_t before = fake.log.size();
  EXPECT_EQ(closeHandle(handle), 0);
  EXPECT_EQ(logFrom(before), "3E");
  EXPECT_TRUE(fake.files.empty());
}

TEST_F(DosPlatform, DosErrorNumbersPassThroughUnchanged) {
  Handle handle = 0;
  EXPECT_EQ(openExisting(text("MISSING.LST"), handle), kFileNotFound);
  fake.files["CONFS.LST"] = "x";
  fake.failAt = fake.calls;
  fake.failWith = 4;
  EXPECT_EQ(openExisting(text("CONFS.LST"), handle), 4);
}

TEST_F(DosPlatform, ACriticalErrorFailsTheCallWith150PlusItsLowFiveBits) {
  const std::pair<int, ErrorNumber> cases[] = {{0, 150}, {2, 152}, {12, 162}, {0x1F, 181}, {0x2C, 162}};
  fake.files["CONFS.LST"] = "bytes";
  Handle handle = 0;
  ASSERT_EQ(openExisting(text("CONFS.LST"), handle), 0);
  for (bool carryClear : {false, true}) {  // FreeDOS fails a read with carry clear and 0 bytes
    for (auto [number, expected] : cases) {
      fake.failAt = fake.calls;
      fake.criticalNumber = number;
      fake.carryClear = carryClear;
      uint8_t into[8];
      uint16_t delivered = 0;
      EXPECT_EQ(readBlock(handle, into, sizeof into, delivered), expected)
          << "critical error " << number << (carryClear ? ", carry clear" : ", carry set");
    }
  }
  fake.carryClear = false;
  fake.criticalNumber = -1;
  fake.failAt = fake.calls;
  fake.failWith = 83;
  uint16_t taken = 0;
  EXPECT_EQ(writeBlock(handle, text("x"), 1, taken), 83) << "a failure without int 24h keeps its own number";
}

TEST_F(DosPlatform, BytesDosCannotReachGoThroughTheBounceBuffer) {
  machine.reachable = neverReachable;
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>('A' + i % 26);
  fake.files["CONFS.LST"] = bytes;
  Handle handle = 0;
  ASSERT_EQ(openExisting(text("CONFS.LST"), handle), 0);
  uint8_t into[64] = {};
  uint16_t delivered = 0;
  EXPECT_EQ(readBlock(handle, into, sizeof into, delivered), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(into), delivered), bytes) << "16, 16, 8: the short piece ends it";

  Handle out = create("OUT.TXT");
  fake.diskRoom = 20;
  uint16_t taken = 0;
  EXPECT_EQ(writeBlock(out, text(bytes.c_str()), 40, taken), 0);
  EXPECT_EQ(taken, 20);
  EXPECT_EQ(fake.files["UNIQ0001"], bytes.substr(0, 20));
}

TEST_F(DosPlatform, TheVectorsFoundAtStartComeBackOnTheWayOut) {
  fake.vectors[kBreakVector] = 0x12345678;
  fake.vectors[kCriticalVector] = 0x9ABCDEF0;
  armInterrupt(takeWayOut);
  EXPECT_EQ(fake.vectors[kBreakVector], machine.breakHandler);
  EXPECT_EQ(fake.vectors[kCriticalVector], machine.criticalHandler);
  restoreHandlers();
  EXPECT_EQ(fake.vectors[kBreakVector], 0x12345678u);
  EXPECT_EQ(fake.vectors[kCriticalVector], 0x9ABCDEF0u);
}

// The handlers go in at start-up, before any memory is taken; arming them
// later must not take our own for the former ones.
TEST_F(DosPlatform, HandlersInstalledBeforeTheRunIsArmedStillGiveBackTheFormerOnes) {
  fake.vectors[kBreakVector] = 0x12345678;
  fake.vectors[kCriticalVector] = 0x9ABCDEF0;
  installHandlers();
  EXPECT_EQ(fake.vectors[kCriticalVector], machine.criticalHandler);
  EXPECT_EQ(namefitBreakArmed, 0) << "Ctrl-C still goes to the former handler";
  EXPECT_EQ(namefitFormerBreak, 0x12345678u);
  armInterrupt(takeWayOut);
  EXPECT_EQ(namefitBreakArmed, 1);
  restoreHandlers();
  EXPECT_EQ(namefitBreakArmed, 0);
  EXPECT_EQ(fake.vectors[kBreakVector], 0x12345678u);
  EXPECT_EQ(fake.vectors[kCriticalVector], 0x9ABCDEF0u);
}

// A DPMI client cannot end inside a DOS call: the Ctrl-C its real-mode handler
// saw is noted once the call is back, and taken when the service ends.
TEST_F(DosPlatform, CtrlCTakesEffectAtOnceInRealModeAndAfterTheServiceInProtectedModeOrUnderADpmiHost) {
  fake.files["CONFS.LST"] = "bytes";
  for (bool dpmiClient : {false, true}) {
    for (const platform::Profile* profile : {&platform::kRealModeProfile, &platform::kProtectedModeProfile}) {
      fake.noteAfterCall = dpmiClient;
      platform::selectProfile(*profile);
      armInterrupt(takeWayOut);
      Handle handle = 0;
      volatile bool returned = false;
      fake.interruptAt = fake.calls;
      if (setjmp(wayOut) == 0) {
        openExisting(text("CONFS.LST"), handle);
        returned = true;
      }
      EXPECT_TRUE(tookWayOut);
      EXPECT_FALSE(returned);
      EXPECT_EQ(fake.handles.size(), profile->interruptAfterCall || dpmiClient ? 1u : 0u)
          << "the open happened only in protected mode or under a DPMI host";
      fake.handles.clear();
      tookWayOut = false;
    }
  }
}

TEST_F(DosPlatform, OnTheWayOutCtrlCIsIgnored) {
  armInterrupt(takeWayOut);
  ignoreInterrupt();
  namefitOnBreak();
  noteInterrupt();
  serviceDone();
  EXPECT_FALSE(tookWayOut);
}

// ---- XMS. The flat mode's calls reach a fake driver; pointers are the
// linear addresses themselves.
struct FakeXms {
  uint16_t version;       ///< 00h's AX (BCD)
  bool hasAny;            ///< 88h and 89h are there
  uint32_t free2;         ///< what 08h says, in KiB (a driver may cap it: JemmEx X2MAX)
  uint32_t freeAny;       ///< what 88h says
  std::vector<std::string> calls;
  uint32_t asked = 0;     ///< KiB of the allocation
};
FakeXms xmsDriver;
constexpr uint32_t kXmsBlock = 0x00110000;

void xmsInterrupt(uint8_t number, RawRegisters& r) {
  if (number != 0x2F) return;
  if (r.eax == 0x4300) r.eax = 0x80;
  if (r.eax == 0x4310) {
    r.es = 0x1234;
    r.ebx = 0x5678;
  }
}

void xmsFar(uint32_t entry, RawRegisters& r) {
  EXPECT_EQ(entry, 0x12345678u);
  uint8_t function = static_cast<uint8_t>(r.eax >> 8);
  char name[4];
  snprintf(name, sizeof name, "%02X", function);
  xmsDriver.calls.push_back(name);
  if ((function == 0x88 || function == 0x89) && !xmsDriver.hasAny) {
    r.eax = 0;
    r.ebx = 0x80;  // not implemented
    return;
  }
  switch (function) {
    case 0x00: r.eax = xmsDriver.version; break;
    case 0x08: r.eax = xmsDriver.free2 < 0xFFFF ? xmsDriver.free2 : 0xFFFF; break;
    case 0x88: r.eax = xmsDriver.freeAny; r.ebx = xmsDriver.freeAny ? 0 : 0xA0; break;
    case 0x09: case 0x89:
      xmsDriver.asked = function == 0x09 ? (r.edx & 0xFFFF) : r.edx;
      r.eax = 1;
      r.edx = 7;
      break;
    case 0x0C: r.eax = 1; r.edx = kXmsBlock >> 16; r.ebx = kXmsBlock & 0xFFFF; break;
    default: r.eax = 1; break;
  }
}

const FlatMode kFakeMode = {nullptr, nullptr, nullptr, nullptr, xmsInterrupt, xmsFar, nullptr, nullptr, nullptr};

std::string joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += (all.empty() ? "" : " ") + part;
  return all;
}

struct XmsCase {
  const char* driver;
  FakeXms fake;
  const char* calls;     ///< up to the lock
  uint32_t kibibytes;    ///< the block reserved
};

TEST(DosXms, SizesGoThroughTheXms3CallsWhereTheDriverHasThem) {
  const XmsCase cases[] = {
      {"3.0 driver whose 2.0 answer is capped (JemmEx X2MAX=2048)", {0x0350, true, 2048, 65536, {}}, "00 88 89 0C 05",
       16384},
      {"3.0 driver with less than 16 MiB free", {0x0300, true, 5000, 5000, {}}, "00 88 89 0C 05", 5000},
      {"3.0 driver without 88h: the 2.0 calls", {0x0300, false, 2048, 0, {}}, "00 88 08 09 0C 05", 2048},
      {"2.0 driver: never asked for 88h", {0x0200, true, 3000, 65536, {}}, "00 08 09 0C 05", 3000},
      {"3.0 driver with nothing free: an empty heap", {0x0300, true, 0, 0, {}}, "00 88", 0},
  };
  flatMode = &kFakeMode;
  for (const XmsCase& c : cases) {
    SCOPED_TRACE(c.driver);
    xmsDriver = c.fake;
    namefitXmsEntry = 0;
    MemoryBlock block = {nullptr, 1};
    EXPECT_TRUE(xms::reserve(16u << 20, block));
    EXPECT_EQ(joined(xmsDriver.calls), c.calls);
    EXPECT_EQ(block.bytes, c.kibibytes * 1024);
    if (c.kibibytes) {
      EXPECT_EQ(xmsDriver.asked, c.kibibytes);
      EXPECT_EQ(block.base, pointerAt(kXmsBlock));
    }
    xmsDriver.calls.clear();
    xms::release();
    EXPECT_EQ(joined(xmsDriver.calls), c.kibibytes ? "0D 0A 06" : "") << "unlocked, freed, A20 back";
  }
  namefitXmsEntry = 0;
  flatMode = nullptr;
}

}  // namespace

namespace platform::dos {
const FlatMode* flatMode = nullptr;
uint8_t* pointerAt(uint32_t linear) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(linear)); }
uint32_t linearAddressOf(const void* at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)); }
}  // namespace platform::dos
