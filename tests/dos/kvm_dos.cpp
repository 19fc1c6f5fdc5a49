// Runs a DOS .COM in real mode under KVM, with the DOS and XMS services the
// programs use played by the host, so that segment limits are enforced as on
// a real machine: dosbox enforces none.
//
// Usage: kvm_dos [OPTION...] PROGRAM.COM [ARGUMENT...]
// The current directory is the drive; standard output is the program's.
// --free BYTES: the conventional memory DOS leaves after the program, exactly.
// --xms: an XMS driver is there, version 3.00 (with 88h and 89h).
// --xms2: it is a 2.0 driver instead (08h and 09h only).
// --xms2-most KIBIBYTES: what 08h says at most, as JemmEx's X2MAX caps it.
// --dos-version N: what int 21h 30h reports (default 5).
// --block BYTES: the program's memory block, from its PSP (default: up to
//   A000h); another program's block follows it, and must stay intact.
// --break-on FN[#N]: at the Nth (default first) int 21h call of function FN
//   (hexadecimal), Ctrl-C as DOS raises it: int 23h at the call, which runs
//   again when the handler returns.
// --critical-on FN[#N]:CODE[:AH]: that call meets a critical error: int 24h
//   with CODE in DI and AH (default 38h: Ignore, Retry and Fail allowed, a
//   read) as given; the handler's answer is played as DOS plays it: Fail fails
//   the call with 83 (where Fail is not allowed: Abort), Abort ends the
//   program, Ignore does the call (where not allowed: Fail), Retry raises it
//   again. A handler may also return to the program directly. Options of
//   both kinds may be given more than once.
// --fail-clears-carry: a read failed through int 24h returns carry clear and
//   0 bytes read, as FreeDOS does.
// --reload-limits: every call out (int 21h, 2Fh, the XMS entry) leaves the
//   data segment registers with 64 KiB limits, as a driver switching modes.
// --irq-reloads-limits: timer interrupts (IRQ 0) whose handler does the same,
//   with an IRQ 5 among them, about every millisecond.
// --trace: each int 21h call on stderr, as function#N.
// --count-calls OFFSET: the instructions each call of the function at that
//   offset (hexadecimal, in the program's segment) executes, callees included,
//   one line per call on stderr: a hardware breakpoint at its entry, then single
//   steps until it returns.
// --count-run: by single steps, every instruction of the run (an iteration of
//   a repeated string instruction is one) and the cycles dosbox at its
//   real-mode default would charge for the run (see RunCounter), as
//   "run: N instructions" and "run: N dosbox cycles" on stderr at the end.
// --profile FILE: with --count-run, dosbox's cycles at each offset of the
//   program's segment, one "OFFSET COUNT" line each (hexadecimal offset); a
//   DOS call's are its INT's.
// DOS's own termination is played too: the vectors 22h to 24h come back from
// the PSP and DOS jumps to the terminate address at PSP:0Ah. There the run
// ends; the memory the program took from XMS, the interrupt vectors and the
// next memory block must be as at the start.
// Exit status: the program's; 253 ended by DOS itself (Ctrl-C through DOS's
// own handler, or Abort); 249 the int 24h handler's answer was not played;
// 248 something not given back (reported on stderr); 247 the critical error
// reached DOS's own handler (it would ask "Abort, Retry, Fail?"); 246 Retry
// without end; 245 the next memory block overwritten; 250 a processor fault
// (reported on stderr), 251 a DOS call not played here, 77 no usable KVM.
#include <errno.h>
#include <fcntl.h>
#include <linux/kvm.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMemoryBytes = 18u << 20;  // the first MiB, then the XMS block
constexpr uint16_t kProgramSegment = 0x0100;  // the PSP; its memory control block just below
constexpr uint16_t kTopOfMemory = 0xA000;
constexpr uint16_t kParentStack = 0x0060;
constexpr uint16_t kParentParagraphs = 0x0100;  // with --block: another program's block after ours     // DOS's caller's stack, for the terminate address
constexpr uint16_t kStubSegment = 0xF000;     // one stub per vector: out n, al; iret
constexpr uint16_t kXmsStub = 0x0400;         // offset of the XMS entry in that segment
constexpr uint16_t kXmsPort = 0x0400;
constexpr uint16_t kCriticalReturn = 0x0410;  // where our int 24h call returns to
constexpr uint16_t kCriticalPort = 0x0401;
constexpr uint16_t kPicPort = 0x20;
constexpr uint32_t kXmsBase = 0x110000;       // linear address of the XMS block
constexpr uint16_t kXmsKibibytes = 16384;
constexpr int kSkip = 77;
constexpr int kEndedByDos = 253, kNotPlayed = 249, kNotGivenBack = 248, kPrompt = 247, kRetryForever = 246;
constexpr int kBlockOverwritten = 245, kFault = 250, kUnknownCall = 251;
constexpr uint8_t kFailAllowed = 0x08, kRetryAllowed = 0x10, kIgnoreAllowed = 0x20;

struct Machine {
  uint8_t* memory;
  int vcpu;
  kvm_run* run;
  kvm_regs regs;
  kvm_sregs sregs;
};

struct Event {
  bool critical;      ///< int 24h, else int 23h
  int function;       ///< at this int 21h function's...
  int occurrence;     ///< ...Nth call
  uint16_t code;      ///< int 24h: DI
  uint8_t flags;      ///< int 24h: AH
};

struct Dos {
  uint32_t freeBytes;             ///< what DOS leaves after the program's block
  bool xms;
  bool xms2;                      ///< a 2.0 driver: no 88h, 89h
  uint32_t xms2Most;              ///< the most 08h says, in KiB
  uint8_t version;
  uint16_t blockParagraphs;       ///< the program's block as loaded
  uint16_t keptParagraphs;        ///< the program's block after 4Ah
  bool allocated;
  std::map<uint16_t, int> files;  ///< DOS handle to host descriptor
  uint16_t nextHandle;
  int unique;
  std::vector<Event> events;
  std::map<int, int> callsOf;     ///< int 21h calls so far, by function
  bool failClearsCarry;
  bool reloadLimits;
  bool irqReloads;
  bool trace;
  // A critical error under way.
  bool inCritical;
  Event critical;
  int retries;
  kvm_regs beforeCritical;        ///< the DOS call the int 24h handler interrupts
  kvm_sregs beforeCriticalSegments;
  // The machine's state to come back to.
  uint8_t vectors[1024];
  uint8_t nextBlock[16 + kParentParagraphs * 16];  ///< its memory control block and contents
  int xmsBlocks, xmsLocks, a20Enables;
  int exitStatus;                 ///< set by 4Ch or DOS's own termination, -1 before
  // The interrupt controller: in-service bits, and which register a read gives.
  uint8_t inService;
  bool readInService;
  int irqs;
};

volatile sig_atomic_t tick = 0;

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

// Counting every instruction of the run, and what dosbox at its real-mode
// default (core=normal, cycles=fixed 3000) charges for the run, and where.
// Two counts, both by single steps:
// - instructions: every instruction once, a repeated string instruction once
//   for each repetition (at least once);
// - dosbox's cycles, as its normal core charges them (bench/dosbox_charges.sh
//   measures each rule in dosbox itself):
//   - an instruction is a cycle; MOV SS and POP SS none (the next instruction
//     runs in the same cycle);
//   - a repeated string instruction is a cycle a repetition, none when its
//     count is 0; SCAS and CMPS are never cut at the end of a time slice, and
//     what they spend past the end of the millisecond (3,000 cycles) is never
//     charged: a search of 16 KiB costs at most the rest of its millisecond;
//   - a DOS call is its INT and dosbox's handler (STI, the callback, IRET: 3
//     cycles), the XMS entry's far call and its handler (a jump, the
//     callback, RETF: 3), int 2Fh's INT and 2 (the callback, IRET); the work
//     is done by the host, outside the emulated time,
//     except that a read or write (3Fh, 40h) is charged 4 cycles for each byte
//     moved (the error number's worth when it fails), but never past the end
//     of the current slice, less 5. A slice ends with the millisecond and at
//     each event of the emulated machine; at the default, the screen's (eight
//     a frame at 70 frames a second) come about every 5,357 cycles;
//   - kvm_dos's own stand-ins for DOS (the stubs in its BIOS segment) cost
//     nothing: dosbox's handlers are charged instead;
//   - the timer's interrupt, 18.2 a second (every 164,776 cycles), costs its
//     BIOS handler's 48.
//   The model's clock is its own count from the program's start; dosbox's
//   millisecond and slices begin where they happen to, so a single transfer
//   or search may cost a little more or less there, not the run.
// A single step of a repeated string instruction may stop before it retires
// (after 1,024 repetitions, or with the count register at 0): the next step at
// the same instruction goes on with it.
constexpr uint64_t kCyclesPerMillisecond = 3000;
constexpr uint64_t kCyclesBetweenScreenEvents = 5357;
constexpr uint64_t kDosHandlerCycles = 3, kXmsEntryCycles = 3, kMultiplexCycles = 2;
constexpr uint64_t kTransferCyclesPerByte = 4, kTransferSliceReserve = 5;
constexpr uint64_t kCyclesBetweenTimerTicks = 164776, kTimerTickCycles = 48;

struct RunCounter {
  bool on;
  uint64_t instructions;
  uint64_t cycles;                 ///< dosbox's, by the model above
  const char* profilePath;         ///< null: no profile
  std::vector<uint64_t> atOffset;  ///< dosbox's cycles at each offset of the program's segment
  uint64_t nextPc;                 ///< linear address where the next step begins
  uint64_t lastOffset;             ///< the program's instruction that stepped last (a DOS call's INT)
  bool inRepeat;                   ///< the next instruction is a repeated string one
  bool goesOn;                     ///< ...and one that the last step did not finish
  bool scanOrCompare;              ///< ...SCAS or CMPS
  bool wideCount;                  ///< ...whose count register is ECX (an addr32 prefix), else CX
  bool loadsStackSegment;          ///< the next instruction is MOV SS or POP SS
  uint32_t countBefore;            ///< the count register before the step
  uint64_t searchBudget;           ///< what is left of the millisecond a SCAS or CMPS began in
  uint64_t nextTimerTick;          ///< dosbox's cycles at the timer's next interrupt
};

void armRunCounter(Machine& m) {
  kvm_guest_debug debug = {};
  debug.control = KVM_GUESTDBG_ENABLE | KVM_GUESTDBG_SINGLESTEP;
  ioctl(m.vcpu, KVM_SET_GUEST_DEBUG, &debug);
}

// What the counts need of the instruction at `code` (16-bit code): whether it
// is a REP or REPNE prefixed MOVS, CMPS, STOS, LODS or SCAS, and which, among
// other prefixes (operand and address size, segment overrides); whether it
// loads SS.
void decodeNext(const uint8_t* code, RunCounter& c) {
  bool repeated = false;
  c.wideCount = false;
  c.inRepeat = c.scanOrCompare = c.loadsStackSegment = false;
  for (int i = 0; i < 14; ++i) {
    uint8_t byte = code[i];
    if (byte == 0xF2 || byte == 0xF3) repeated = true;
    else if (byte == 0x67) c.wideCount = true;
    else if (byte == 0x66 || byte == 0x26 || byte == 0x2E || byte == 0x36 || byte == 0x3E || byte == 0x64 || byte == 0x65)
      continue;
    else {
      bool string = (byte >= 0xA4 && byte <= 0xA7) || (byte >= 0xAA && byte <= 0xAF);
      c.inRepeat = repeated && string;
      c.scanOrCompare = byte == 0xA6 || byte == 0xA7 || byte == 0xAE || byte == 0xAF;
      c.loadsStackSegment = byte == 0x17 || (byte == 0x8E && ((code[i + 1] >> 3) & 7) == 2);
      return;
    }
  }
}

uint32_t countRegister(Machine& m, bool wide) {
  ioctl(m.vcpu, KVM_GET_REGS, &m.regs);
  return wide ? static_cast<uint32_t>(m.regs.rcx) : static_cast<uint16_t>(m.regs.rcx);
}

uint64_t restOf(uint64_t clock, uint64_t period) { return period - clock % period; }

void charge(RunCounter& c, uint64_t cycles, uint64_t offset) {
  c.cycles += cycles;
  if (c.profilePath && offset < c.atOffset.size()) c.atOffset[offset] += cycles;
  for (; c.cycles >= c.nextTimerTick; c.nextTimerTick += kCyclesBetweenTimerTicks) c.cycles += kTimerTickCycles;
}

// A step stops before the next instruction: the one it ran began where the
// step before stopped.
void countRunStep(Machine& m, RunCounter& c) {
  uint64_t ran = c.nextPc;
  bool inProgram = ran >= kProgramSegment << 4 && ran < (kProgramSegment << 4) + 0x10000u;
  uint64_t offset = ran - (kProgramSegment << 4);
  uint64_t pc = m.run->debug.arch.pc;
  if (c.inRepeat) {
    uint64_t done = c.countBefore - countRegister(m, c.wideCount);
    c.instructions += done || c.goesOn ? done : 1;
    if (!c.goesOn) c.searchBudget = restOf(c.cycles, kCyclesPerMillisecond);
    uint64_t cycles = c.scanOrCompare ? std::min(done, c.searchBudget) : done;
    c.searchBudget -= c.scanOrCompare ? cycles : 0;
    charge(c, cycles, offset);
  } else {
    c.instructions += 1;
    if (inProgram && !c.loadsStackSegment) charge(c, 1, offset);
  }
  if (inProgram) c.lastOffset = offset;
  bool sameRepeat = c.inRepeat && pc == ran;
  c.nextPc = pc;
  if (pc + 16 > kMemoryBytes) return;
  decodeNext(m.memory + pc, c);
  c.goesOn = sameRepeat && c.inRepeat;
  if (c.inRepeat) c.countBefore = countRegister(m, c.wideCount);
}

// A call out, as dosbox charges it: its handler, and for a read or a write
// (AH 3Fh, 40h; AX the bytes moved or the error) the bytes, up to the end of
// the slice.
void chargeCall(RunCounter& c, uint64_t handler, int function = -1, uint16_t ax = 0) {
  if (!c.on) return;
  charge(c, handler, c.lastOffset);
  if (function != 0x3F && function != 0x40) return;
  uint64_t slice = std::min(restOf(c.cycles, kCyclesPerMillisecond), restOf(c.cycles, kCyclesBetweenScreenEvents));
  uint64_t bytes = kTransferCyclesPerByte * ax;
  charge(c, bytes + kTransferSliceReserve < slice ? bytes : slice > kTransferSliceReserve ? slice - kTransferSliceReserve : 0,
         c.lastOffset);
}

void reportRun(const RunCounter& c) {
  if (!c.on) return;
  fprintf(stderr, "run: %llu instructions\n", static_cast<unsigned long long>(c.instructions));
  fprintf(stderr, "run: %llu dosbox cycles\n", static_cast<unsigned long long>(c.cycles));
  if (!c.profilePath) return;
  FILE* out = fopen(c.profilePath, "w");
  if (!out) return perror(c.profilePath);
  for (size_t offset = 0; offset < c.atOffset.size(); ++offset)
    if (c.atOffset[offset]) fprintf(out, "%zx %llu\n", offset, static_cast<unsigned long long>(c.atOffset[offset]));
  fclose(out);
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

uint32_t farWord(Machine& m, uint16_t segment, uint32_t offset) {
  return static_cast<uint32_t>(word(m, segment, offset + 2)) << 16 | word(m, segment, offset);
}
uint32_t vector(Machine& m, uint8_t number) { return farWord(m, 0, number * 4u); }
void setVector(Machine& m, uint8_t number, uint32_t farAddress) {
  setWord(m, 0, number * 4u, static_cast<uint16_t>(farAddress));
  setWord(m, 0, number * 4u + 2, static_cast<uint16_t>(farAddress >> 16));
}

// DOS ends the program: the vectors 22h to 24h come back from the PSP, the
// caller's stack is set, and DOS jumps to the terminate address.
void terminate(Machine& m, Dos& dos, int status) {
  dos.exitStatus = status;
  for (uint8_t number = 0x22; number <= 0x24; ++number)
    setVector(m, number, farWord(m, kProgramSegment, 0x0A + (number - 0x22) * 4u));
  m.sregs.ss.selector = kParentStack;
  m.sregs.ss.base = kParentStack << 4;
  m.regs.rsp = 0x0200;
  m.regs.rflags = 0x202;
  jumpTo(m, vector(m, 0x22));
}

bool nextBlockIntact(Machine& m, Dos& dos) {
  return !dos.blockParagraphs || memcmp(at(m, kProgramSegment + dos.blockParagraphs, 0), dos.nextBlock, sizeof dos.nextBlock) == 0;
}

// At the terminate address: what the program took must be back.
int ended(Machine& m, Dos& dos) {
  int status = dos.exitStatus;
  auto notGivenBack = [&](const char* what, int count) {
    fprintf(stderr, "kvm_dos: %s not given back (%d)\n", what, count);
    status = kNotGivenBack;
  };
  if (dos.xmsBlocks) notGivenBack("an XMS block", dos.xmsBlocks);
  if (dos.xmsLocks) notGivenBack("an XMS lock", dos.xmsLocks);
  if (dos.a20Enables) notGivenBack("an A20 enable", dos.a20Enables);
  for (int number = 0; number < 256; ++number)
    if (memcmp(m.memory + number * 4, dos.vectors + number * 4, 4) != 0) notGivenBack("interrupt vector", number);
  if (!nextBlockIntact(m, dos)) {
    fprintf(stderr, "kvm_dos: the memory block after the program's was overwritten\n");
    status = kBlockOverwritten;
  }
  if (dos.irqReloads && dos.irqs == 0) {
    fprintf(stderr, "kvm_dos: no interrupt found the program ready for it\n");
    status = kNotPlayed;
  }
  return status;
}

// Where 48h finds free memory: behind our block, or behind the next one.
uint16_t freeSegment(Dos& dos) {
  if (dos.blockParagraphs) return static_cast<uint16_t>(kProgramSegment + dos.blockParagraphs + 1 + kParentParagraphs + 1);
  return static_cast<uint16_t>(kProgramSegment + dos.keptParagraphs + 1);
}

// Returns false for a call not played here.
bool dosCall(Machine& m, Dos& dos) {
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
    case 0x09: {
      const char* text = reinterpret_cast<const char*>(at(m, ds, dx));
      return write(1, text, strcspn(text, "$")), true;
    }
    case 0x25: setWord(m, 0, sub * 4u, dx); setWord(m, 0, sub * 4u + 2, ds); return true;
    case 0x30: setLow16(r.rax, dos.version); return true;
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
      uint32_t room = (kTopOfMemory - freeSegment(dos)) * 16u;
      uint16_t available = dos.allocated ? 0 : static_cast<uint16_t>((dos.freeBytes < room ? dos.freeBytes : room) >> 4);
      if (bx > available) {
        setLow16(r.rbx, available);
        return finish(m, true, 8), true;
      }
      dos.allocated = true;
      setLow16(r.rax, freeSegment(dos));
      finish(m, false);
      return true;
    }
    case 0x4A: {
      uint16_t most = dos.blockParagraphs ? dos.blockParagraphs : kTopOfMemory - kProgramSegment;
      if (bx > most) {
        setLow16(r.rbx, most);
        return finish(m, true, 8), true;
      }
      dos.keptParagraphs = bx;
      finish(m, false);
      return true;
    }
    case 0x4C: terminate(m, dos, sub); return true;
    case 0x54: setLow16(r.rax, 0); return true;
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

// The stub pushed DX: it is the caller's DX in, and the result DX out; the
// upper half of EDX is the caller's, as the stub leaves it.
void xmsCall(Machine& m, Dos& dos) {
  uint16_t sp = static_cast<uint16_t>(m.regs.rsp);
  uint16_t ss = static_cast<uint16_t>(m.sregs.ss.selector);
  uint32_t edx = (static_cast<uint32_t>(m.regs.rdx) & 0xFFFF0000u) | word(m, ss, sp);
  uint16_t dx = static_cast<uint16_t>(edx);
  uint32_t eax = 1;
  uint16_t bx = 0;
  uint32_t most2 = dos.xms2Most < kXmsKibibytes ? dos.xms2Most : kXmsKibibytes;
  uint8_t function = static_cast<uint8_t>(::ax(m) >> 8);
  if (dos.xms2 && (function == 0x88 || function == 0x89)) function = 0xFF;
  switch (function) {
    case 0x00: eax = dos.xms2 ? 0x0200 : 0x0300; bx = 0; dx = 0; break;  // no HMA
    case 0x05: ++dos.a20Enables; break;
    case 0x06: eax = dos.a20Enables > 0; dos.a20Enables -= eax; break;
    case 0x08: eax = dos.xmsBlocks ? 0 : most2; dx = static_cast<uint16_t>(eax); break;
    case 0x88: eax = dos.xmsBlocks ? 0 : kXmsKibibytes; edx = eax; dx = static_cast<uint16_t>(edx); break;
    case 0x09: case 0x89: {
      uint32_t wanted = function == 0x09 ? dx : edx;
      eax = wanted <= kXmsKibibytes && dos.xmsBlocks == 0;
      dos.xmsBlocks += eax;
      edx = 1;
      dx = 1;
      break;
    }
    case 0x0A:
      eax = dx == 1 && dos.xmsBlocks == 1 && dos.xmsLocks == 0;  // a locked block is not freed
      if (eax) --dos.xmsBlocks;
      bx = eax ? 0 : 0xAB;
      break;
    case 0x0C:
      eax = dx == 1 && dos.xmsBlocks == 1;
      dos.xmsLocks += eax;
      bx = static_cast<uint16_t>(kXmsBase);
      dx = static_cast<uint16_t>(kXmsBase >> 16);
      break;
    case 0x0D: eax = dos.xmsLocks > 0; dos.xmsLocks -= eax; break;
    default: eax = 0; bx = 0x80; break;  // not implemented
  }
  if (function == 0x88 || function == 0x89) {
    m.regs.rax = eax;
    m.regs.rdx = (m.regs.rdx & ~0xFFFF0000ull) | (edx & 0xFFFF0000u);
  } else {
    setLow16(m.regs.rax, static_cast<uint16_t>(eax));
  }
  setLow16(m.regs.rbx, bx);
  setWord(m, ss, sp, dx);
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

// DOS calls int 24h from inside the failing call, on the caller's stack with
// the caller's registers pushed on it, as a handler that returns to the
// program itself expects.
void raiseCritical(Machine& m, Dos& dos) {
  if (!dos.inCritical) {
    dos.beforeCritical = m.regs;
    dos.beforeCriticalSegments = m.sregs;
  }
  dos.inCritical = true;
  const kvm_regs& r = dos.beforeCritical;
  for (uint16_t value : {static_cast<uint16_t>(dos.beforeCriticalSegments.es.selector),
                         static_cast<uint16_t>(dos.beforeCriticalSegments.ds.selector), static_cast<uint16_t>(r.rbp),
                         static_cast<uint16_t>(r.rdi), static_cast<uint16_t>(r.rsi), static_cast<uint16_t>(r.rdx),
                         static_cast<uint16_t>(r.rcx), static_cast<uint16_t>(r.rbx), static_cast<uint16_t>(r.rax)})
    push(m, value);
  setLow16(m.regs.rax, static_cast<uint16_t>(dos.critical.flags << 8 | 0x02));  // drive C:
  setLow16(m.regs.rdi, dos.critical.code);
  push(m, static_cast<uint16_t>(m.regs.rflags));
  push(m, kStubSegment);
  push(m, kCriticalReturn);
  m.regs.rflags &= ~0x200ull;
  jumpTo(m, vector(m, 0x24));
}

// The answer, as DOS plays it. False when the run ends here.
bool returnFromCritical(Machine& m, Dos& dos, int& status) {
  uint8_t answer = static_cast<uint8_t>(m.regs.rax);
  uint8_t flags = dos.critical.flags;
  if (answer == 0 && !(flags & kIgnoreAllowed)) answer = 3;
  if (answer == 1 && !(flags & kRetryAllowed)) answer = 3;
  if (answer == 3 && !(flags & kFailAllowed)) answer = 2;
  if (answer > 3) {
    fprintf(stderr, "kvm_dos: the int 24h handler answered %u\n", answer);
    status = kNotPlayed;
    return false;
  }
  if (answer == 1) {
    if (++dos.retries > 20) {
      fprintf(stderr, "kvm_dos: the int 24h handler answers Retry without end\n");
      status = kRetryForever;
      return false;
    }
    m.regs = dos.beforeCritical;
    m.sregs = dos.beforeCriticalSegments;
    raiseCritical(m, dos);
    return true;
  }
  m.regs = dos.beforeCritical;
  m.sregs = dos.beforeCriticalSegments;
  dos.inCritical = false;
  if (answer == 2) {
    fprintf(stderr, "kvm_dos: DOS aborts the program after a critical error\n");
    terminate(m, dos, kEndedByDos);
  } else if (answer == 0) {
    if (!dosCall(m, dos)) status = kUnknownCall;
    return status < 0;
  } else if (dos.failClearsCarry && static_cast<uint8_t>(ax(m) >> 8) == 0x3F) {
    finish(m, false);
    setLow16(m.regs.rax, 0);
  } else {
    finish(m, true, 83);
  }
  return true;
}

// The first event due at this call of this function, or null.
const Event* eventAt(Dos& dos, int function) {
  int call = ++dos.callsOf[function];
  if (dos.trace) fprintf(stderr, "%02X#%d ", function, call);
  for (const Event& e : dos.events)
    if (e.function == function && e.occurrence == call) return &e;
  return nullptr;
}

// A driver that switches modes leaves real-mode limits behind.
void reloadLimits(Machine& m) {
  for (kvm_segment* s : {&m.sregs.ds, &m.sregs.es, &m.sregs.fs, &m.sregs.gs, &m.sregs.ss}) {
    s->limit = 0xFFFF;
    s->g = 0;
  }
}

// A hardware interrupt at an instruction boundary, where the program takes one.
void raiseIrq(Machine& m, Dos& dos) {
  kvm_vcpu_events events;
  ioctl(m.vcpu, KVM_GET_VCPU_EVENTS, &events);
  if (!(m.regs.rflags & 0x200) || (m.sregs.cr0 & 1) || events.interrupt.shadow || events.interrupt.injected ||
      events.exception.injected || events.nmi.injected)
    return;
  uint8_t irq = ++dos.irqs % 8 == 0 ? 5 : 0;
  dos.inService |= static_cast<uint8_t>(1 << irq);
  push(m, static_cast<uint16_t>(m.regs.rflags));
  push(m, static_cast<uint16_t>(m.sregs.cs.selector));
  push(m, static_cast<uint16_t>(m.regs.rip));
  m.regs.rflags &= ~0x200ull;
  jumpTo(m, vector(m, static_cast<uint8_t>(8 + irq)));
}

void pic(Machine& m, Dos& dos) {
  uint8_t* data = reinterpret_cast<uint8_t*>(m.run) + m.run->io.data_offset;
  if (m.run->io.direction == KVM_EXIT_IO_OUT) {
    if (*data == 0x0B) dos.readInService = true;
    if (*data == 0x0A) dos.readInService = false;
  } else {
    *data = dos.readInService ? dos.inService : 0;
  }
}

void loadProgram(Machine& m, Dos& dos, const char* path, int argc, char** argv) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    perror(path);
    exit(2);
  }
  size_t size = fread(at(m, kProgramSegment, 0x100), 1, 0xFF00, file);
  fclose(file);
  if (size == 0) exit(2);

  for (uint32_t vector = 0; vector < 256; ++vector) {
    uint8_t* stub = at(m, kStubSegment, vector * 4);
    stub[0] = 0xE6, stub[1] = static_cast<uint8_t>(vector), stub[2] = 0xCF;  // out vector, al; iret
    setWord(m, 0, vector * 4, static_cast<uint16_t>(vector * 4));
    setWord(m, 0, vector * 4 + 2, kStubSegment);
  }
  memcpy(dos.vectors, m.memory, sizeof dos.vectors);
  const uint8_t xms[] = {0x52, 0xBA, kXmsPort & 0xFF, kXmsPort >> 8, 0xEE, 0x5A, 0xCB};  // push dx; mov dx, port; out dx, al; pop dx; retf
  memcpy(at(m, kStubSegment, kXmsStub), xms, sizeof xms);
  const uint8_t critical[] = {0xBA, kCriticalPort & 0xFF, kCriticalPort >> 8, 0xEE};  // mov dx, port; out dx, al
  memcpy(at(m, kStubSegment, kCriticalReturn), critical, sizeof critical);

  uint16_t top = dos.blockParagraphs ? static_cast<uint16_t>(kProgramSegment + dos.blockParagraphs) : kTopOfMemory;
  uint8_t* psp = at(m, kProgramSegment, 0);
  psp[0] = 0xCD, psp[1] = 0x20;
  setWord(m, kProgramSegment, 2, top);
  for (uint8_t number = 0x22; number <= 0x24; ++number)  // the parent's handlers, as DOS copies them
    memcpy(psp + 0x0A + (number - 0x22) * 4, m.memory + number * 4, 4);
  std::string tail;
  for (int i = 0; i < argc; ++i) tail += std::string(" ") + argv[i];
  if (tail.size() > 126) tail.resize(126);
  psp[0x80] = static_cast<uint8_t>(tail.size());
  memcpy(psp + 0x81, tail.data(), tail.size());
  psp[0x81 + tail.size()] = '\r';

  uint8_t* mcb = at(m, kProgramSegment - 1, 0);
  mcb[0] = dos.blockParagraphs ? 'M' : 'Z';
  setWord(m, kProgramSegment - 1, 1, kProgramSegment);
  setWord(m, kProgramSegment - 1, 3, static_cast<uint16_t>(top - kProgramSegment));
  if (dos.blockParagraphs) {  // another program's block, the rest of memory
    uint8_t* next = at(m, top, 0);
    next[0] = 'M';
    setWord(m, top, 1, 0x0050);
    setWord(m, top, 3, kParentParagraphs);
    memcpy(next + 8, "PARENT\0\0", 8);
    for (uint32_t i = 16; i < sizeof dos.nextBlock; ++i) next[i] = static_cast<uint8_t>(i * 7);
    memcpy(dos.nextBlock, next, sizeof dos.nextBlock);
  }
}

void startRegisters(Machine& m, Dos& dos) {
  ioctl(m.vcpu, KVM_GET_SREGS, &m.sregs);
  for (kvm_segment* s : {&m.sregs.cs, &m.sregs.ds, &m.sregs.es, &m.sregs.fs, &m.sregs.gs, &m.sregs.ss}) {
    s->selector = kProgramSegment;
    s->base = kProgramSegment << 4;
    s->limit = 0xFFFF;
  }
  ioctl(m.vcpu, KVM_SET_SREGS, &m.sregs);
  m.regs = {};
  m.regs.rip = 0x100;
  uint32_t blockBytes = dos.blockParagraphs ? dos.blockParagraphs * 16u : 0x10000;  // DOS puts SP at the block's top
  m.regs.rsp = blockBytes > 0x10000 ? 0xFFFE : blockBytes - 2;
  m.regs.rflags = 0x202;
  ioctl(m.vcpu, KVM_SET_REGS, &m.regs);
}

bool parseEvent(const char* text, bool critical, Event& e) {
  char* rest = nullptr;
  e = {critical, static_cast<int>(strtol(text, &rest, 16)), 1, 0, kFailAllowed | kRetryAllowed | kIgnoreAllowed};
  if (*rest == '#') e.occurrence = static_cast<int>(strtol(rest + 1, &rest, 10));
  if (critical) {
    if (*rest++ != ':') return false;
    e.code = static_cast<uint16_t>(strtol(rest, &rest, 16));
    if (*rest == ':') e.flags = static_cast<uint8_t>(strtol(rest + 1, &rest, 16));
  }
  return *rest == 0;
}

void onTick(int) { tick = 1; }

void startTicks() {
  struct sigaction action = {};
  action.sa_handler = onTick;
  action.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &action, nullptr);
  itimerval every = {{0, 1000}, {0, 1000}};
  setitimer(ITIMER_REAL, &every, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Dos dos = {};
  dos.freeBytes = 589824;
  dos.xms2Most = 65535;
  dos.nextHandle = 5;
  dos.version = 5;
  dos.exitStatus = -1;
  CallCounter counter = {-1, 0, false, 0};
  RunCounter runCounter = {};
  runCounter.nextPc = (kProgramSegment << 4) + 0x100;
  runCounter.nextTimerTick = kCyclesBetweenTimerTicks;
  int first = 1;
  bool usage = false;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    std::string option = argv[first];
    bool valued = option == "--free" || option == "--dos-version" || option == "--block" || option == "--break-on" ||
                  option == "--critical-on" || option == "--count-calls" || option == "--xms2-most" ||
                  option == "--profile";
    if (valued && first + 1 >= argc) {
      usage = true;
      break;
    }
    Event e;
    if (option == "--xms") dos.xms = true;
    else if (option == "--xms2") dos.xms = dos.xms2 = true;
    else if (option == "--xms2-most") dos.xms2Most = static_cast<uint32_t>(atol(argv[++first]));
    else if (option == "--fail-clears-carry") dos.failClearsCarry = true;
    else if (option == "--reload-limits") dos.reloadLimits = true;
    else if (option == "--irq-reloads-limits") dos.irqReloads = true;
    else if (option == "--trace") dos.trace = true;
    else if (option == "--count-calls") counter.entry = strtol(argv[++first], nullptr, 16);
    else if (option == "--count-run") runCounter.on = true;
    else if (option == "--profile") runCounter.profilePath = argv[++first];
    else if (option == "--free") dos.freeBytes = static_cast<uint32_t>(atol(argv[++first]));
    else if (option == "--dos-version") dos.version = static_cast<uint8_t>(atoi(argv[++first]));
    else if (option == "--block") dos.blockParagraphs = static_cast<uint16_t>(atol(argv[++first]) / 16);
    else if ((option == "--break-on" || option == "--critical-on") && parseEvent(argv[++first], option == "--critical-on", e))
      dos.events.push_back(e);
    else {
      usage = true;
      break;
    }
  }
  if (runCounter.profilePath && !runCounter.on) usage = true;
  if (runCounter.on && counter.entry >= 0) usage = true;  // one use of the debug registers at a time
  if (usage || first >= argc) {
    fprintf(stderr,
            "usage: kvm_dos [--free BYTES] [--xms] [--xms2] [--xms2-most KIBIBYTES] [--dos-version N] [--block BYTES]\n"
            "               [--break-on FN[#N]]\n"
            "               [--critical-on FN[#N]:CODE[:AH]] [--fail-clears-carry] [--reload-limits]\n"
            "               [--irq-reloads-limits] [--trace] [--count-calls OFFSET] [--count-run]\n"
            "               [--profile FILE] PROGRAM.COM ...\n");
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
  loadProgram(m, dos, argv[first], argc - first - 1, argv + first + 1);
  startRegisters(m, dos);
  if (dos.irqReloads) startTicks();
  if (counter.entry >= 0) armCounter(m, counter, false);
  if (runCounter.on) {
    armRunCounter(m);
    if (runCounter.profilePath) runCounter.atOffset.assign(0x10000, 0);
  }

  for (int status = -1;;) {
    if (ioctl(m.vcpu, KVM_RUN, 0) < 0 && errno != EINTR) {
      perror("KVM_RUN");
      return kFault;
    }
    if (m.run->exit_reason == KVM_EXIT_DEBUG && counter.entry >= 0) {
      countStep(m, counter);
      continue;
    }
    if (m.run->exit_reason == KVM_EXIT_DEBUG && runCounter.on) {
      countRunStep(m, runCounter);
      continue;
    }
    ioctl(m.vcpu, KVM_GET_REGS, &m.regs);
    ioctl(m.vcpu, KVM_GET_SREGS, &m.sregs);
    if (m.run->exit_reason == KVM_EXIT_INTR || (tick && m.run->exit_reason != KVM_EXIT_IO)) {
      tick = 0;
      raiseIrq(m, dos);
      ioctl(m.vcpu, KVM_SET_REGS, &m.regs);
      ioctl(m.vcpu, KVM_SET_SREGS, &m.sregs);
      continue;
    }
    if (m.run->exit_reason != KVM_EXIT_IO) {
      fprintf(stderr, "kvm_dos: stopped, exit reason %u\n", m.run->exit_reason);
      return kFault;
    }
    uint16_t port = m.run->io.port;
    bool fromStub = m.sregs.cs.selector == kStubSegment;
    int function = static_cast<uint8_t>(ax(m) >> 8);
    if (!fromStub && port == kPicPort) {
      pic(m, dos);
    } else if (!fromStub) {
      fprintf(stderr, "kvm_dos: port %04Xh used at %04X:%04X\n", port, static_cast<unsigned>(m.sregs.cs.selector),
              static_cast<unsigned>(m.regs.rip));
      return kFault;
    } else if (port == 0x21) {
      if (dos.inCritical) dos.inCritical = false;  // the int 24h handler went back to the program itself
      if (!nextBlockIntact(m, dos)) {
        fprintf(stderr, "kvm_dos: the memory block after the program's was overwritten\n");
        return kBlockOverwritten;
      }
      const Event* e = eventAt(dos, function);
      if (dos.reloadLimits) reloadLimits(m);
      if (e && !e->critical) {
        raiseBreak(m);
      } else if (e) {
        dos.critical = *e;
        dos.retries = 0;
        raiseCritical(m, dos);
      } else if (!dosCall(m, dos)) {
        fprintf(stderr, "kvm_dos: DOS function %04X not played here\n", ax(m));
        return kUnknownCall;
      } else {
        chargeCall(runCounter, kDosHandlerCycles, function, ax(m));
      }
    } else if (port == kCriticalPort) {
      if (!returnFromCritical(m, dos, status)) return status;
    } else if (port == 0x22) {
      reportRun(runCounter);
      return ended(m, dos);
    } else if (port == 0x23) {  // DOS's own Ctrl-C handler: the end of the program
      fprintf(stderr, "kvm_dos: DOS ends the program on Ctrl-C\n");
      terminate(m, dos, kEndedByDos);
    } else if (port == 0x24) {
      fprintf(stderr, "kvm_dos: the critical error reached DOS's own handler (Abort, Retry, Fail?)\n");
      return kPrompt;
    } else if (port == 0x2F) {
      if (dos.reloadLimits) reloadLimits(m);
      multiplexCall(m, dos);
      chargeCall(runCounter, kMultiplexCycles);
    } else if (port == kXmsPort) {
      if (dos.reloadLimits) reloadLimits(m);
      xmsCall(m, dos);
      chargeCall(runCounter, kXmsEntryCycles);
    } else if ((port == 0x08 || port == 0x0D) && (dos.inService & (1 << (port - 8)))) {
      dos.inService &= static_cast<uint8_t>(~(1 << (port - 8)));  // a timer tick or IRQ 5, by a mode-switching driver
      reloadLimits(m);
    } else {
      uint16_t sp = static_cast<uint16_t>(m.regs.rsp), ss = static_cast<uint16_t>(m.sregs.ss.selector);
      fprintf(stderr, "kvm_dos: processor fault or stray interrupt %02Xh at %04X:%04X\n", port, word(m, ss, sp + 2),
              word(m, ss, sp));
      return kFault;
    }
    ioctl(m.vcpu, KVM_SET_REGS, &m.regs);
    ioctl(m.vcpu, KVM_SET_SREGS, &m.sregs);
  }
}
