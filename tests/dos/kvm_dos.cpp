// Runs a DOS .COM in real mode under KVM, with the DOS and XMS services the
// programs use played by the host, so that segment limits are enforced as on
// a real machine: dosbox enforces none.
//
// Usage: kvm_dos [--free BYTES] [--xms] [--break-on FN] [--critical-on FN:CODE]
//                [--count-calls OFFSET] PROGRAM.COM [ARGUMENT...]
// The current directory is the drive; standard output is the program's.
// --free: the conventional memory DOS leaves after the program, exactly.
// --break-on FN: at the first int 21h call of function FN (hexadecimal), Ctrl-C
//   as DOS raises it: int 23h at the call, which runs again when it returns.
// --critical-on FN:CODE: that call meets a critical error: int 24h with CODE
//   in DI; when the handler answers Fail (3) the call fails with 83, as DOS does.
// --count-calls OFFSET: the instructions each call of the function at that
//   offset (hexadecimal, in the program's segment) executes, callees included,
//   one line per call on stderr: a hardware breakpoint at its entry, then single
//   steps until it returns.
// Exit status: the program's; 249 the int 24h handler did not answer Fail,
// 250 a processor fault (reported on stderr), 251 a DOS call not played here,
// 77 no usable KVM.
#include <errno.h>
#include <fcntl.h>
#include <linux/kvm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

constexpr uint32_t kMemoryBytes = 18u << 20;  // the first MiB, then the XMS block
constexpr uint16_t kProgramSegment = 0x0100;  // the PSP; its memory control block just below
constexpr uint16_t kTopOfMemory = 0xA000;
constexpr uint16_t kStubSegment = 0xF000;     // one stub per vector: out n, al; iret
constexpr uint16_t kXmsStub = 0x0400;         // offset of the XMS entry in that segment
constexpr uint16_t kXmsPort = 0x0400;
constexpr uint16_t kCriticalReturn = 0x0410;  // where our int 24h call returns to
constexpr uint16_t kCriticalPort = 0x0401;
constexpr uint32_t kXmsBase = 0x110000;       // linear address of the XMS block
constexpr uint16_t kXmsKibibytes = 16384;
constexpr int kSkip = 77;
constexpr int kNotFail = 249;

struct Machine {
  uint8_t* memory;
  int vcpu;
  kvm_run* run;
  kvm_regs regs;
  kvm_sregs sregs;
};

struct Dos {
  uint32_t freeBytes;             ///< what DOS leaves after the program's block
  bool xms;
  uint16_t keptParagraphs;        ///< the program's block after 4Ah
  bool allocated;
  std::map<uint16_t, int> files;  ///< DOS handle to host descriptor
  uint16_t nextHandle;
  int unique;
  int breakOn;                    ///< function to raise int 23h at, -1 for none
  int criticalOn;                 ///< function to fail through int 24h, -1 for none
  uint16_t criticalCode;
  kvm_regs beforeCritical;        ///< the DOS call the int 24h handler interrupts
  kvm_sregs beforeCriticalSegments;
};

uint8_t* at(Machine& m, uint16_t segment, uint32_t offset) { return m.memory + (segment << 4) + offset; }
uint16_t word(Machine& m, uint16_t segment, uint32_t offset) {
  uint16_t w;
  memcpy(&w, at(m, segment, offset), 2);
  return w;
}
void setWord(Machine& m, uint16_t segment, uint32_t offset, uint16_t w) { memcpy(at(m, segment, offset), &w, 2); }

// Counting the instructions of one function's calls.
struct CallCounter {
  int64_t entry;        ///< offset of the function, -1 when not counting
  uint32_t returnTo;    ///< offset the call in progress returns to
  bool stepping;        ///< inside a call: single steps
  uint64_t steps;       ///< instructions of the call in progress
};

void armCounter(Machine& m, CallCounter& c, bool stepping) {
  kvm_guest_debug debug = {};
  debug.control = KVM_GUESTDBG_ENABLE | (stepping ? KVM_GUESTDBG_SINGLESTEP : KVM_GUESTDBG_USE_HW_BP);
  debug.arch.debugreg[0] = (kProgramSegment << 4) + static_cast<uint32_t>(c.entry);
  debug.arch.debugreg[7] = stepping ? 0 : 0x1;  // breakpoint 0, locally enabled, on execution
  ioctl(m.vcpu, KVM_SET_GUEST_DEBUG, &debug);
  c.stepping = stepping;
}

// At the entry: the 32-bit return offset the call pushed. Then one step at a
// time until the instruction pointer is back there.
void countStep(Machine& m, CallCounter& c) {
  uint32_t ip = static_cast<uint32_t>(m.run->debug.arch.pc) - (kProgramSegment << 4);
  if (!c.stepping) {
    ioctl(m.vcpu, KVM_GET_REGS, &m.regs);
    ioctl(m.vcpu, KVM_GET_SREGS, &m.sregs);
    memcpy(&c.returnTo, m.memory + m.sregs.ss.base + static_cast<uint16_t>(m.regs.rsp), 4);
    c.steps = 0;
    armCounter(m, c, true);
    return;
  }
  if ((ip & 0xFFFF) != c.returnTo) {
    ++c.steps;
    return;
  }
  fprintf(stderr, "call: %llu instructions\n", static_cast<unsigned long long>(c.steps + 1));
  armCounter(m, c, false);
}

uint16_t ax(Machine& m) { return static_cast<uint16_t>(m.regs.rax); }
void setLow16(__u64& r, uint16_t v) { r = (r & ~0xFFFFull) | v; }

std::string nameAt(Machine& m, uint16_t segment, uint16_t offset) {
  std::string name = reinterpret_cast<const char*>(at(m, segment, offset));
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.rfind("./", 0) == 0) name = name.substr(2);
  if (name.empty()) name = ".";
  return name;
}

uint16_t dosError(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: return 4;
    case EACCES: case EISDIR: case EEXIST: case EPERM: return 5;
    case EBADF: return 6;
    default: return 31;  // general failure
  }
}

// The interrupted call's flags are on the stack, behind IP and CS.
void finish(Machine& m, bool failed, uint16_t error = 0) {
  uint16_t sp = static_cast<uint16_t>(m.regs.rsp);
  uint16_t flags = word(m, m.sregs.ss.selector, static_cast<uint16_t>(sp + 4));
  setWord(m, m.sregs.ss.selector, static_cast<uint16_t>(sp + 4), static_cast<uint16_t>(failed ? flags | 1 : flags & ~1));
  if (failed) setLow16(m.regs.rax, error);
}

uint16_t newHandle(Dos& dos, int fd) {
  uint16_t handle = dos.nextHandle++;
  dos.files[handle] = fd;
  return handle;
}

int hostFd(Dos& dos, uint16_t handle) {
  if (handle <= 2) return handle;
  auto found = dos.files.find(handle);
  return found == dos.files.end() ? -1 : found->second;
}

// Returns false for a call not played here.
bool dosCall(Machine& m, Dos& dos, int& exitStatus) {
  kvm_regs& r = m.regs;
  uint8_t function = static_cast<uint8_t>(ax(m) >> 8), sub = static_cast<uint8_t>(ax(m));
  uint16_t bx = static_cast<uint16_t>(r.rbx), cx = static_cast<uint16_t>(r.rcx), dx = static_cast<uint16_t>(r.rdx);
  uint16_t ds = static_cast<uint16_t>(m.sregs.ds.selector), es = static_cast<uint16_t>(m.sregs.es.selector);
  uint16_t di = static_cast<uint16_t>(r.rdi);
  auto result = [&](long value) {
    if (value < 0) return finish(m, true, dosError(errno));
    finish(m, false);
  };
  switch (function) {
    case 0x02: {
      char c = static_cast<char>(dx);
      return write(1, &c, 1), true;
    }
    case 0x25: setWord(m, 0, sub * 4u, dx); setWord(m, 0, sub * 4u + 2, ds); return true;
    case 0x35:
      setLow16(r.rbx, word(m, 0, sub * 4u));
      m.sregs.es.selector = word(m, 0, sub * 4u + 2);
      m.sregs.es.base = m.sregs.es.selector << 4;
      return true;
    case 0x3D: {
      int flags = (sub & 3) == 0 ? O_RDONLY : (sub & 3) == 1 ? O_WRONLY : O_RDWR;
      std::string name = nameAt(m, ds, dx);
      struct stat st;
      if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return finish(m, true, 5), true;
      int fd = open(name.c_str(), flags);
      if (fd >= 0) setLow16(r.rax, newHandle(dos, fd));
      result(fd);
      return true;
    }
    case 0x3E: {
      int fd = hostFd(dos, bx);
      if (fd < 0) return finish(m, true, 6), true;
      if (bx > 2) {
        close(fd);
        dos.files.erase(bx);
      }
      finish(m, false);
      return true;
    }
    case 0x3F: case 0x40: {
      int fd = hostFd(dos, bx);
      if (fd < 0) return finish(m, true, 6), true;
      ssize_t n = function == 0x3F ? read(fd, at(m, ds, dx), cx) : write(fd, at(m, ds, dx), cx);
      if (n >= 0) setLow16(r.rax, static_cast<uint16_t>(n));
      result(n);
      return true;
    }
    case 0x41: result(unlink(nameAt(m, ds, dx).c_str())); return true;
    case 0x43: {
      struct stat st;
      std::string name = nameAt(m, ds, dx);
      if (stat(name.c_str(), &st) != 0) return result(-1), true;
      uint16_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
      if (!S_ISDIR(st.st_mode) && !(st.st_mode & 0222)) attributes |= 1;  // no write bit: read-only
      setLow16(r.rcx, attributes);
      finish(m, false);
      return true;
    }
    case 0x44: {
      int fd = hostFd(dos, bx);
      struct stat st;
      if (fd < 0 || fstat(fd, &st) != 0) return finish(m, true, 6), true;
      setLow16(r.rdx, S_ISCHR(st.st_mode) ? 0x80 : 0);
      finish(m, false);
      return true;
    }
    case 0x48: {
      uint16_t available = dos.allocated ? 0 : static_cast<uint16_t>(dos.freeBytes >> 4);
      if (bx > available) {
        setLow16(r.rbx, available);
        return finish(m, true, 8), true;
      }
      dos.allocated = true;
      setLow16(r.rax, static_cast<uint16_t>(kProgramSegment + dos.keptParagraphs + 1));
      finish(m, false);
      return true;
    }
    case 0x4A: dos.keptParagraphs = bx; finish(m, false); return true;
    case 0x4C: exitStatus = sub; return true;
    case 0x56: {
      std::string from = nameAt(m, ds, dx), to = nameAt(m, es, di);
      if (access(to.c_str(), F_OK) == 0) return finish(m, true, 5), true;  // never replaces
      result(rename(from.c_str(), to.c_str()));
      return true;
    }
    case 0x5A: {
      char* path = reinterpret_cast<char*>(at(m, ds, dx));
      size_t length = strlen(path);
      int fd = -1;
      while (fd < 0) {
        snprintf(path + length, 14, "NF%06d", ++dos.unique % 1000000);
        fd = open(nameAt(m, ds, dx).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST) return result(-1), true;
      }
      setLow16(r.rax, newHandle(dos, fd));
      finish(m, false);
      return true;
    }
    case 0x68: {
      int fd = hostFd(dos, bx);
      if (fd < 0) return finish(m, true, 6), true;
      fsync(fd);
      finish(m, false);
      return true;
    }
    default: return false;
  }
}

void multiplexCall(Machine& m, Dos& dos) {
  if (ax(m) == 0x4300) setLow16(m.regs.rax, dos.xms ? 0x80 : 0x00);
  if (ax(m) == 0x4310 && dos.xms) {
    m.sregs.es.selector = kStubSegment;
    m.sregs.es.base = kStubSegment << 4;
    setLow16(m.regs.rbx, kXmsStub);
  }
}

// The stub pushed DX: it is the caller's DX in, and the result DX out.
void xmsCall(Machine& m) {
  uint16_t sp = static_cast<uint16_t>(m.regs.rsp);
  uint16_t ss = static_cast<uint16_t>(m.sregs.ss.selector);
  uint16_t dx = word(m, ss, sp);
  uint16_t ax = 1, bx = 0;
  switch (static_cast<uint8_t>(::ax(m) >> 8)) {
    case 0x08: ax = kXmsKibibytes; dx = kXmsKibibytes; break;
    case 0x09: ax = dx <= kXmsKibibytes ? 1 : 0; dx = 1; break;
    case 0x0C: bx = static_cast<uint16_t>(kXmsBase); dx = static_cast<uint16_t>(kXmsBase >> 16); break;
    default: break;  // 05h, 06h, 0Ah, 0Dh: done
  }
  setLow16(m.regs.rax, ax);
  setLow16(m.regs.rbx, bx);
  setWord(m, ss, sp, dx);
}

void push(Machine& m, uint16_t value) {
  uint16_t sp = static_cast<uint16_t>(m.regs.rsp - 2);
  setLow16(m.regs.rsp, sp);
  setWord(m, static_cast<uint16_t>(m.sregs.ss.selector), sp, value);
}

void jumpTo(Machine& m, uint32_t farAddress) {
  m.sregs.cs.selector = static_cast<uint16_t>(farAddress >> 16);
  m.sregs.cs.base = m.sregs.cs.selector << 4;
  m.regs.rip = static_cast<uint16_t>(farAddress);
}

uint32_t vector(Machine& m, uint8_t number) {
  return static_cast<uint32_t>(word(m, 0, number * 4u + 2)) << 16 | word(m, 0, number * 4u);
}

// DOS calls int 23h with the registers and stack of the int 21h instruction;
// when the handler returns, that instruction runs again.
void raiseBreak(Machine& m) {
  uint16_t ss = static_cast<uint16_t>(m.sregs.ss.selector), sp = static_cast<uint16_t>(m.regs.rsp);
  uint16_t ip = word(m, ss, sp), cs = word(m, ss, sp + 2), flags = word(m, ss, sp + 4);
  setLow16(m.regs.rsp, static_cast<uint16_t>(sp + 6));
  push(m, flags);
  push(m, cs);
  push(m, static_cast<uint16_t>(ip - 2));  // int 21h is two bytes
  jumpTo(m, vector(m, 0x23));
}

// DOS calls int 24h from inside the failing call and, on Fail, fails it.
void raiseCritical(Machine& m, Dos& dos) {
  dos.beforeCritical = m.regs;
  dos.beforeCriticalSegments = m.sregs;
  setLow16(m.regs.rax, 0x0002);  // a read on drive C:
  setLow16(m.regs.rdi, dos.criticalCode);
  push(m, static_cast<uint16_t>(m.regs.rflags));
  push(m, kStubSegment);
  push(m, kCriticalReturn);
  jumpTo(m, vector(m, 0x24));
}

// Only Fail (3) is played; any other answer ends the run. False then.
bool returnFromCritical(Machine& m, Dos& dos) {
  uint8_t answer = static_cast<uint8_t>(m.regs.rax);
  m.regs = dos.beforeCritical;
  m.sregs = dos.beforeCriticalSegments;
  if (answer != 3) {
    fprintf(stderr, "kvm_dos: the int 24h handler answered %u, not Fail\n", answer);
    return false;
  }
  finish(m, true, 83);
  return true;
}

void loadProgram(Machine& m, const char* path, int argc, char** argv) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    perror(path);
    exit(2);
  }
  size_t size = fread(at(m, kProgramSegment, 0x100), 1, 0xFF00, file);
  fclose(file);
  if (size == 0) exit(2);

  uint8_t* psp = at(m, kProgramSegment, 0);
  psp[0] = 0xCD, psp[1] = 0x20;
  setWord(m, kProgramSegment, 2, kTopOfMemory);
  std::string tail;
  for (int i = 0; i < argc; ++i) tail += std::string(" ") + argv[i];
  if (tail.size() > 126) tail.resize(126);
  psp[0x80] = static_cast<uint8_t>(tail.size());
  memcpy(psp + 0x81, tail.data(), tail.size());
  psp[0x81 + tail.size()] = '\r';

  uint8_t* mcb = at(m, kProgramSegment - 1, 0);
  mcb[0] = 'Z';
  setWord(m, kProgramSegment - 1, 1, kProgramSegment);
  setWord(m, kProgramSegment - 1, 3, static_cast<uint16_t>(kTopOfMemory - kProgramSegment));

  for (uint32_t vector = 0; vector < 256; ++vector) {
    uint8_t* stub = at(m, kStubSegment, vector * 4);
    stub[0] = 0xE6, stub[1] = static_cast<uint8_t>(vector), stub[2] = 0xCF;  // out vector, al; iret
    setWord(m, 0, vector * 4, static_cast<uint16_t>(vector * 4));
    setWord(m, 0, vector * 4 + 2, kStubSegment);
  }
  const uint8_t xms[] = {0x52, 0xBA, kXmsPort & 0xFF, kXmsPort >> 8, 0xEE, 0x5A, 0xCB};  // push dx; mov dx, port; out dx, al; pop dx; retf
  memcpy(at(m, kStubSegment, kXmsStub), xms, sizeof xms);
  const uint8_t critical[] = {0xBA, kCriticalPort & 0xFF, kCriticalPort >> 8, 0xEE};  // mov dx, port; out dx, al
  memcpy(at(m, kStubSegment, kCriticalReturn), critical, sizeof critical);
}

void startRegisters(Machine& m) {
  ioctl(m.vcpu, KVM_GET_SREGS, &m.sregs);
  for (kvm_segment* s : {&m.sregs.cs, &m.sregs.ds, &m.sregs.es, &m.sregs.fs, &m.sregs.gs, &m.sregs.ss}) {
    s->selector = kProgramSegment;
    s->base = kProgramSegment << 4;
    s->limit = 0xFFFF;
  }
  ioctl(m.vcpu, KVM_SET_SREGS, &m.sregs);
  m.regs = {};
  m.regs.rip = 0x100;
  m.regs.rsp = 0xFFFE;
  m.regs.rflags = 2;
  ioctl(m.vcpu, KVM_SET_REGS, &m.regs);
}

}  // namespace

int main(int argc, char** argv) {
  Dos dos = {};
  dos.freeBytes = 589824;
  dos.nextHandle = 5;
  dos.breakOn = dos.criticalOn = -1;
  CallCounter counter = {-1, 0, false, 0};
  int first = 1;
  for (; first < argc && argv[first][0] == '-' && first + 1 < argc; ++first) {
    if (!strcmp(argv[first], "--xms")) dos.xms = true;
    else if (!strcmp(argv[first], "--free")) dos.freeBytes = static_cast<uint32_t>(atol(argv[++first]));
    else if (!strcmp(argv[first], "--count-calls")) counter.entry = strtol(argv[++first], nullptr, 16);
    else if (!strcmp(argv[first], "--break-on")) dos.breakOn = static_cast<int>(strtol(argv[++first], nullptr, 16));
    else if (!strcmp(argv[first], "--critical-on")) {
      char* code = nullptr;
      dos.criticalOn = static_cast<int>(strtol(argv[++first], &code, 16));
      dos.criticalCode = static_cast<uint16_t>(strtol(code + (*code == ':'), nullptr, 16));
    } else {
      first = argc;  // unknown: the usage below
    }
  }
  if (first >= argc) {
    fprintf(stderr, "usage: kvm_dos [--free BYTES] [--xms] [--break-on FN] [--critical-on FN:CODE] [--count-calls OFFSET] PROGRAM.COM ...\n");
    return 2;
  }

  int kvm = open("/dev/kvm", O_RDWR | O_CLOEXEC);
  int vm = kvm < 0 ? -1 : ioctl(kvm, KVM_CREATE_VM, 0);
  Machine m = {};
  m.memory = static_cast<uint8_t*>(mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  kvm_userspace_memory_region region = {0, 0, 0, kMemoryBytes, reinterpret_cast<__u64>(m.memory)};
  if (vm < 0 || ioctl(vm, KVM_SET_USER_MEMORY_REGION, &region) < 0 || (m.vcpu = ioctl(vm, KVM_CREATE_VCPU, 0)) < 0) {
    fprintf(stderr, "kvm_dos: no usable KVM\n");
    return kSkip;
  }
  m.run = static_cast<kvm_run*>(
      mmap(nullptr, ioctl(kvm, KVM_GET_VCPU_MMAP_SIZE, 0), PROT_READ | PROT_WRITE, MAP_SHARED, m.vcpu, 0));
  loadProgram(m, argv[first], argc - first - 1, argv + first + 1);
  startRegisters(m);
  if (counter.entry >= 0) armCounter(m, counter, false);

  for (int exitStatus = -1;;) {
    if (ioctl(m.vcpu, KVM_RUN, 0) < 0) {
      perror("KVM_RUN");
      return 250;
    }
    if (m.run->exit_reason == KVM_EXIT_DEBUG && counter.entry >= 0) {
      countStep(m, counter);
      continue;
    }
    if (m.run->exit_reason != KVM_EXIT_IO) {
      fprintf(stderr, "kvm_dos: stopped, exit reason %u\n", m.run->exit_reason);
      return 250;
    }
    ioctl(m.vcpu, KVM_GET_REGS, &m.regs);
    ioctl(m.vcpu, KVM_GET_SREGS, &m.sregs);
    uint16_t port = m.run->io.port;
    int function = static_cast<uint8_t>(ax(m) >> 8);
    if (port == 0x21 && function == dos.breakOn) {
      dos.breakOn = -1;
      raiseBreak(m);
    } else if (port == 0x21 && function == dos.criticalOn) {
      dos.criticalOn = -1;
      raiseCritical(m, dos);
    } else if (port == kCriticalPort) {
      if (!returnFromCritical(m, dos)) return kNotFail;
    } else if (port == 0x21) {
      if (!dosCall(m, dos, exitStatus)) {
        fprintf(stderr, "kvm_dos: DOS function %04X not played here\n", ax(m));
        return 251;
      }
      if (exitStatus >= 0) return exitStatus;
    } else if (port == 0x2F) {
      multiplexCall(m, dos);
    } else if (port == kXmsPort) {
      xmsCall(m);
    } else {
      uint16_t sp = static_cast<uint16_t>(m.regs.rsp), ss = static_cast<uint16_t>(m.sregs.ss.selector);
      fprintf(stderr, "kvm_dos: processor fault or stray interrupt %02Xh at %04X:%04X\n", port, word(m, ss, sp + 2),
              word(m, ss, sp));
      return 250;
    }
    ioctl(m.vcpu, KVM_SET_REGS, &m.regs);
    ioctl(m.vcpu, KVM_SET_SREGS, &m.sregs);
  }
}
