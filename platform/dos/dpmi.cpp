// A DPMI client: the host (HDPMI32, HDPMI16, CWSDPMI, a Windows or OS/2 DOS
// box) runs the program in protected mode, also under a virtual-8086 monitor.
//
//   states: protected mode from `enter` to the end; the code segment is the
//           16-bit selector the host gives for our real-mode CS, so g++ -m16
//           code runs as it runs in real mode. The client is 32-bit when the
//           host takes only those (HDPMI32; int 2Fh 1687h, BX bit 0), else
//           16-bit (HDPMI16): the width only changes how the host reads our
//           int 31h registers (ES:EDI or ES:DI) and the frames of handlers we
//           install, and we install none; so we always load all 32 bits;
//   stack:  the .COM's own, through the flat selector, a 32-bit (B=1) stack
//           segment for either width, so that no host can leave a stale
//           upper half in the ESP the compiler's code addresses it by; the
//           real-mode calls run on the small stack the host provides (SS:SP
//           zero);
//   calls:  int 21h, 2Fh, 67h through int 31h 0300h, the XMS entry through
//           0301h, with DS and ES as real-mode segments both ways;
//   memory: one selector of our own, base = the .COM's segment << 4 and a
//           4 GiB limit, in DS, ES, FS, GS and SS: a pointer is `linear
//           address - (CS << 4)` as in unreal mode. Extended memory is the
//           host's (0501h), never XMS; the bounce buffer lies in our segment;
//   events: int 23h and 24h are real-mode handlers in our segment, as DOS
//           calls them, in place before the switch; 23h only notes the
//           Ctrl-C, which is acted on when the service that made the DOS
//           call ends, in both profiles (a client must not end inside an
//           interrupt reflected from real mode);
//   end:    int 21h 4Ch in protected mode, so that the host frees its
//           descriptors and memory, then ends the program in real mode. When
//           DOS ends the program by itself (another program's 4Ch inside our
//           DOS call), the terminate address goes back to protected mode
//           through a real-mode callback and ends the client the same way
//           (dpmi.S); too little memory for the host's data is refused as
//           such, not blamed on the host.
#include "platform/dos/dpmi.h"

#include "platform/dos/interrupts.h"
#include "platform/dos/layout.h"

extern "C" {
uint16_t namefitEnterDpmi();
/// Int 31h with EAX to EDI of the frame; returns the carry.
NAMEFIT_STACK_ARGUMENTS uint32_t namefitCallHost(platform::dos::RawRegisters* registers);
void namefitClientBreakHandler();
/// Set by namefitClientBreakHandler when DOS gives it a Ctrl-C.
extern volatile uint8_t namefitClientBreak;
}

namespace platform::dos {
namespace dpmi {
namespace {

/// The host's record of a simulated real-mode call.
struct RealModeCall {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
static_assert(offsetof(RealModeCall, edi) == kRealCallEdi && offsetof(RealModeCall, ebx) == kRealCallEbx &&
              offsetof(RealModeCall, edx) == kRealCallEdx && offsetof(RealModeCall, ecx) == kRealCallEcx &&
              offsetof(RealModeCall, eax) == kRealCallEax && offsetof(RealModeCall, flags) == kRealCallFlags &&
              offsetof(RealModeCall, ds) == kRealCallDs && offsetof(RealModeCall, ss) + 2 == kRealCallBytes);

/// The host's answer to 0500h: the largest free block first.
struct FreeMemoryInformation {
  uint32_t largestBlock;
  uint32_t rest[11];
};

constexpr uint16_t kSimulateInterrupt = 0x0300, kCallFar = 0x0301;
constexpr uint16_t kFreeMemoryInformation = 0x0500, kAllocate = 0x0501, kFree = 0x0502;
constexpr uint16_t kHostInfo = 0x1687;

constexpr char kRefusedMessage[] = "The DPMI host refused to run this program\r\n";

struct HostMemory {
  uint32_t handle;  ///< SI:DI of 0501h
  bool held;
};
HostMemory memory = {};

/// Int 31h: EAX to EDI in and out.
bool host(RawRegisters& r) { return namefitCallHost(&r) == 0; }

uint32_t offsetOf(const void* at) { return reinterpret_cast<uint32_t>(at); }

bool present() {
  RawRegisters r = {kHostInfo, 0, 0, 0, 0, 0, 0, 0, 0};
  callRealModeInterrupt(0x2F, r);
  return low(r.eax) == 0;
}

// A host that refuses the switch leaves us in real mode, where no mode is in
// use. Too little conventional memory for the host's data is our parent's
// doing, not the host's, and is said so.
void enter() {
  uint16_t entered = namefitEnterDpmi();
  if (entered == kDpmiEntered) return;
  flatMode = nullptr;
  if (entered == kDpmiNoMemory) refuseForMemory();
  refuseToRun(kRefusedMessage, sizeof kRefusedMessage - 1);
}

// Nothing to undo by hand: the int 21h 4Ch that follows is made in protected
// mode, where it is the host's way out for a client.
void leave() {}

RealModeCall recordOf(const RawRegisters& raw) {
  RealModeCall c = {};
  c.eax = raw.eax;
  c.ebx = raw.ebx;
  c.ecx = raw.ecx;
  c.edx = raw.edx;
  c.esi = raw.esi;
  c.edi = raw.edi;
  c.ds = raw.ds;
  c.es = raw.es;
  c.flags = kFlagsInterrupt | kFlagsAlwaysOne;
  return c;
}

void takeBack(const RealModeCall& c, RawRegisters& raw) {
  raw.eax = c.eax;
  raw.ebx = c.ebx;
  raw.ecx = c.ecx;
  raw.edx = c.edx;
  raw.esi = c.esi;
  raw.edi = c.edi;
  raw.ds = c.ds;
  raw.es = c.es;
  raw.flags = c.flags;
}

// The host refuses a simulated call only when the record is bad or it has no
// real-mode stack left: reported as the call's own failure (carry set).
void simulate(uint16_t function, uint8_t number, RawRegisters& registers, uint32_t entry) {
  RealModeCall c = recordOf(registers);
  c.cs = static_cast<uint16_t>(entry >> 16);
  c.ip = static_cast<uint16_t>(entry);
  RawRegisters r = {function, number, 0, 0, 0, offsetOf(&c), 0, 0, 0};
  if (!host(r)) c.flags |= kFlagsCarry;
  takeBack(c, registers);
  if (namefitClientBreak) {  // DOS gave our real-mode handler a Ctrl-C meanwhile
    namefitClientBreak = 0;
    noteInterrupt();
  }
}

void callInterrupt(uint8_t number, RawRegisters& registers) { simulate(kSimulateInterrupt, number, registers, 0); }

void callFar(uint32_t entry, RawRegisters& registers) { simulate(kCallFar, 0, registers, entry); }

uint32_t extendedFree() {
  FreeMemoryInformation information = {};
  RawRegisters r = {kFreeMemoryInformation, 0, 0, 0, 0, offsetOf(&information), 0, 0, 0};
  return host(r) ? information.largestBlock : 0;
}

bool reserveExtended(uint32_t most, MemoryBlock& block) {
  block = {nullptr, 0};
  uint32_t largest = extendedFree();
  uint32_t bytes = largest < most ? largest : most;
  if (bytes == 0) return true;  // a host with nothing free: every request fails (203)
  RawRegisters r = {kAllocate, bytes >> 16, bytes & 0xFFFF, 0, 0, 0, 0, 0, 0};
  if (!host(r)) return true;
  memory.handle = (r.esi & 0xFFFF) << 16 | (r.edi & 0xFFFF);
  memory.held = true;
  block = {pointerAt((r.ebx & 0xFFFF) << 16 | (r.ecx & 0xFFFF)), bytes};
  return true;
}

void releaseExtended() {
  if (!memory.held) return;
  RawRegisters r = {kFree, 0, 0, 0, memory.handle >> 16, memory.handle & 0xFFFF, 0, 0, 0};
  host(r);
  memory.held = false;
}

}  // namespace
}  // namespace dpmi

using namespace dpmi;

const FlatMode kDpmiMode = {
    .present = present,
    .enter = enter,
    .leave = leave,
    .regain = nullptr,  // the host's selectors keep their limits
    .callInterrupt = dpmi::callInterrupt,
    .callFar = dpmi::callFar,
    .reserveExtended = reserveExtended,
    .releaseExtended = releaseExtended,
    .breakHandler = namefitClientBreakHandler,
};

}  // namespace platform::dos
