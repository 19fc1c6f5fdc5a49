// namefit-seam.exe: namefit.exe with the Win32 call table wrapped, for what a
// test cannot make Windows (or wine) do on demand. NAMEFIT_SEAM holds rules,
// separated by blanks, each naming a call as NAME#K (the Kth call of that
// kind, from 1):
//   fail=NAME#K:E     that call fails with the Windows error E, doing nothing
//   short=NAME#K      that write takes half of its bytes
//   wait=readFile#K   that read waits on a pipe nobody writes, until broken off
//   ctrl=NAME#K:EVENT the console's thread brings EVENT (c, break, close)
//                     to the handler just before that call, which then runs
//   kill=NAME#K       the process ends as that call begins, as TerminateProcess
//                     ends it from outside (status 9): no handler, no way out
//   console=FILE      standard output is a console: what WriteConsoleW gets
//                     (UTF-16LE) goes to FILE
//   hold=FILE         FILE is held open without sharing, as another program would
//   inherited=getKernelObjectSecurity#K  the DACL that call reads is shown as
//                     only inherited (every ACE INHERITED_ACE, auto-inherited)
//   attributes=getFileInformationByHandle#K:A  that call shows the attributes
//                     A (a number) besides the file's own
//   windows           the system is not wine: the program takes Windows' way
// Names: createFile readFile writeFile closeHandle flushFileBuffers moveFileEx
// deleteFile getFileType getFinalPathNameByHandle getFileInformationByHandle
// setFileInformationByHandle writeConsole getKernelObjectSecurity
// setKernelObjectSecurity getDiskFreeSpaceEx, and any (a call of any of these).
#include <windows.h>

#include "platform/windows/win32.h"

namespace {

using platform::windows::SystemCalls;
using platform::windows::systemCalls;

enum Kind {
  kCreate,
  kRead,
  kWrite,
  kClose,
  kFlush,
  kMove,
  kDelete,
  kType,
  kFinalName,
  kGetInformation,
  kSetInformation,
  kConsole,
  kGetSecurity,
  kSetSecurity,
  kRoom,
  kKinds
};
const char* const kNames[kKinds + 1] = {"createFile",
                                        "readFile",
                                        "writeFile",
                                        "closeHandle",
                                        "flushFileBuffers",
                                        "moveFileEx",
                                        "deleteFile",
                                        "getFileType",
                                        "getFinalPathNameByHandle",
                                        "getFileInformationByHandle",
                                        "setFileInformationByHandle",
                                        "writeConsole",
                                        "getKernelObjectSecurity",
                                        "setKernelObjectSecurity",
                                        "getDiskFreeSpaceEx",
                                        "any"};

enum Action { kFail, kShort, kControl, kKill, kWait, kInherited, kAttributes };
constexpr UINT kKilled = 9;

struct Rule {
  Action action;
  Kind kind;
  unsigned call;
  DWORD value;  ///< the error, the control event, or the attributes
};

struct Seam {
  SystemCalls real;
  Rule rules[8];
  int ruleCount;
  unsigned calls[kKinds + 1];  ///< the last: calls of any kind
  PHANDLER_ROUTINE handler;
  HANDLE console;  ///< the file that plays the console, or nullptr
  bool windows;    ///< runsUnderWine says no
};
Seam seam = {};

bool startsWith(const char* text, const char* prefix, const char*& rest) {
  for (; *prefix; ++text, ++prefix)
    if (*text != *prefix) return false;
  rest = text;
  return true;
}

unsigned number(const char*& at) {
  unsigned value = 0;
  while (*at >= '0' && *at <= '9') value = value * 10 + static_cast<unsigned>(*at++ - '0');
  return value;
}

// NAME#K, then what follows the colon.
bool parseCall(const char*& at, Rule& rule) {
  for (int k = 0; k <= kKinds; ++k) {
    const char* rest;
    if (startsWith(at, kNames[k], rest) && *rest == '#') {
      rule.kind = static_cast<Kind>(k);
      at = rest + 1;
      rule.call = number(at);
      return true;
    }
  }
  return false;
}

DWORD eventNamed(const char*& at) {
  const char* rest;
  if (startsWith(at, "break", rest)) return at = rest, CTRL_BREAK_EVENT;
  if (startsWith(at, "close", rest)) return at = rest, CTRL_CLOSE_EVENT;
  if (startsWith(at, "c", rest)) return at = rest, CTRL_C_EVENT;
  return CTRL_C_EVENT;
}

void parse(char* text) {
  for (char* at = text; *at;) {
    while (*at == ' ') ++at;
    char* end = at;
    while (*end && *end != ' ') ++end;
    char saved = *end;
    *end = 0;
    const char* rest;
    Rule rule = {};
    if (startsWith(at, "hold=", rest)) {
      CreateFileA(rest, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (startsWith(at, "console=", rest)) {
      seam.console = CreateFileA(rest, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (startsWith(at, "fail=", rest) && parseCall(rest, rule) && *rest++ == ':') {
      rule.action = kFail;
      rule.value = number(rest);
      seam.rules[seam.ruleCount++] = rule;
    } else if (startsWith(at, "short=", rest) && parseCall(rest, rule)) {
      rule.action = kShort;
      seam.rules[seam.ruleCount++] = rule;
    } else if (startsWith(at, "wait=", rest) && parseCall(rest, rule)) {
      rule.action = kWait;
      seam.rules[seam.ruleCount++] = rule;
    } else if (startsWith(at, "windows", rest) && !*rest) {
      seam.windows = true;
    } else if (startsWith(at, "attributes=", rest) && parseCall(rest, rule) && *rest++ == ':') {
      rule.action = kAttributes;
      rule.value = number(rest);
      seam.rules[seam.ruleCount++] = rule;
    } else if (startsWith(at, "inherited=", rest) && parseCall(rest, rule)) {
      rule.action = kInherited;
      seam.rules[seam.ruleCount++] = rule;
    } else if (startsWith(at, "kill=", rest) && parseCall(rest, rule)) {
      rule.action = kKill;
      seam.rules[seam.ruleCount++] = rule;
    } else if (startsWith(at, "ctrl=", rest) && parseCall(rest, rule) && *rest++ == ':') {
      rule.action = kControl;
      rule.value = eventNamed(rest);
      seam.rules[seam.ruleCount++] = rule;
    }
    *end = saved;
    at = end;
  }
}

DWORD WINAPI bringEvent(LPVOID event) { return seam.handler(static_cast<DWORD>(reinterpret_cast<uintptr_t>(event))); }

// The console would run the handler on a new thread; the call goes ahead once
// the handler has noted the event, or has let it pass.
void raise(DWORD event) {
  if (!seam.handler) return;
  LPVOID argument = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(event));
  HANDLE thread = CreateThread(nullptr, 0, bringEvent, argument, 0, nullptr);
  for (int i = 0; i < 200 && !platform::windows::interruptNoted(); ++i)
    if (WaitForSingleObject(thread, 5) == WAIT_OBJECT_0) break;
}

// Counts the call and applies its rules: true when it is to fail.
const Rule* before(Kind kind) {
  unsigned call = ++seam.calls[kind];
  unsigned any = ++seam.calls[kKinds];
  const Rule* found = nullptr;
  for (int i = 0; i < seam.ruleCount; ++i) {
    const Rule& rule = seam.rules[i];
    if (rule.kind == kKinds ? rule.call != any : rule.kind != kind || rule.call != call) continue;
    if (rule.action == kControl) raise(rule.value);
    else if (rule.action == kKill) TerminateProcess(GetCurrentProcess(), kKilled);
    else found = &rule;
  }
  if (found && found->action == kFail) SetLastError(found->value);
  return found;
}

bool fails(Kind kind) {
  const Rule* rule = before(kind);
  return rule && rule->action == kFail;
}

HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE templateFile) {
  if (fails(kCreate)) return INVALID_HANDLE_VALUE;
  return seam.real.createFile(name, access, share, security, disposition, flags, templateFile);
}
BOOL WINAPI readFile(HANDLE file, LPVOID into, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
  const Rule* rule = before(kRead);
  if (rule && rule->action == kFail) return FALSE;
  if (rule && rule->action == kWait) {
    HANDLE reader, writer;  // the writer stays open, so the read waits
    if (CreatePipe(&reader, &writer, nullptr, 0)) file = reader;
  }
  return seam.real.readFile(file, into, count, got, overlapped);
}
BOOL WINAPI writeFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD put, LPOVERLAPPED overlapped) {
  const Rule* rule = before(kWrite);
  if (rule && rule->action == kFail) return FALSE;
  if (rule && rule->action == kShort) count /= 2;
  return seam.real.writeFile(file, bytes, count, put, overlapped);
}
BOOL WINAPI closeHandle(HANDLE handle) { return fails(kClose) ? FALSE : seam.real.closeHandle(handle); }
BOOL WINAPI flushFileBuffers(HANDLE file) { return fails(kFlush) ? FALSE : seam.real.flushFileBuffers(file); }
BOOL WINAPI moveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
  return fails(kMove) ? FALSE : seam.real.moveFileEx(from, to, flags);
}
BOOL WINAPI deleteFile(LPCWSTR name) { return fails(kDelete) ? FALSE : seam.real.deleteFile(name); }
DWORD WINAPI getFinalPathNameByHandle(HANDLE file, LPWSTR into, DWORD capacity, DWORD flags) {
  return fails(kFinalName) ? 0 : seam.real.getFinalPathNameByHandle(file, into, capacity, flags);
}
BOOL WINAPI getFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  const Rule* rule = before(kGetInformation);
  if (rule && rule->action == kFail) return FALSE;
  BOOL got = seam.real.getFileInformationByHandle(file, information);
  if (got && rule && rule->action == kAttributes) information->dwFileAttributes |= rule->value;
  return got;
}
BOOL WINAPI setFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
  return fails(kSetInformation) ? FALSE : seam.real.setFileInformationByHandle(file, kind, information, size);
}
DWORD WINAPI getFileType(HANDLE file) {
  if (fails(kType)) return FILE_TYPE_UNKNOWN;
  if (seam.console && file == GetStdHandle(STD_OUTPUT_HANDLE)) return FILE_TYPE_CHAR;
  return seam.real.getFileType(file);
}
BOOL WINAPI getConsoleMode(HANDLE console, LPDWORD mode) {
  if (seam.console && console == GetStdHandle(STD_OUTPUT_HANDLE)) return *mode = 0, TRUE;
  return seam.real.getConsoleMode(console, mode);
}
BOOL WINAPI writeConsole(HANDLE console, const VOID* units, DWORD count, LPDWORD put, LPVOID reserved) {
  if (fails(kConsole)) return FALSE;
  if (!seam.console) return seam.real.writeConsole(console, units, count, put, reserved);
  DWORD bytes = 0;
  BOOL written = seam.real.writeFile(seam.console, units, count * 2, &bytes, nullptr);
  *put = bytes / 2;
  return written;
}
BOOL WINAPI setConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (add) seam.handler = handler;
  return seam.real.setConsoleCtrlHandler(handler, add);
}

// Every ACE of the descriptor's DACL marked inherited, and the DACL auto-inherited.
void showAsInherited(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !acl) return;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    LPVOID ace = nullptr;
    if (GetAce(acl, i, &ace)) static_cast<ACE_HEADER*>(ace)->AceFlags |= INHERITED_ACE;
  }
  SetSecurityDescriptorControl(descriptor, SE_DACL_AUTO_INHERITED, SE_DACL_AUTO_INHERITED);
}

BOOL WINAPI getKernelObjectSecurity(HANDLE file, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR into, DWORD capacity,
                                    LPDWORD needed) {
  const Rule* rule = before(kGetSecurity);
  if (rule && rule->action == kFail) return FALSE;
  BOOL read = seam.real.getKernelObjectSecurity(file, parts, into, capacity, needed);
  if (read && rule && rule->action == kInherited) showAsInherited(into);
  return read;
}
BOOL WINAPI setKernelObjectSecurity(HANDLE file, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR from) {
  return fails(kSetSecurity) ? FALSE : seam.real.setKernelObjectSecurity(file, parts, from);
}
BOOL WINAPI getDiskFreeSpaceEx(LPCWSTR folder, PULARGE_INTEGER toCaller, PULARGE_INTEGER total,
                               PULARGE_INTEGER free) {
  return fails(kRoom) ? FALSE : seam.real.getDiskFreeSpaceEx(folder, toCaller, total, free);
}
BOOL WINAPI runsUnderWine() { return !seam.windows && seam.real.runsUnderWine(); }

bool install() {
  seam.real = systemCalls;
  // The calls a rule can reach; the others stay the real ones.
  systemCalls.createFile = createFile;
  systemCalls.readFile = readFile;
  systemCalls.writeFile = writeFile;
  systemCalls.closeHandle = closeHandle;
  systemCalls.flushFileBuffers = flushFileBuffers;
  systemCalls.moveFileEx = moveFileEx;
  systemCalls.deleteFile = deleteFile;
  systemCalls.getFileType = getFileType;
  systemCalls.getFinalPathNameByHandle = getFinalPathNameByHandle;
  systemCalls.getFileInformationByHandle = getFileInformationByHandle;
  systemCalls.setFileInformationByHandle = setFileInformationByHandle;
  systemCalls.getConsoleMode = getConsoleMode;
  systemCalls.writeConsole = writeConsole;
  systemCalls.setConsoleCtrlHandler = setConsoleCtrlHandler;
  systemCalls.getKernelObjectSecurity = getKernelObjectSecurity;
  systemCalls.setKernelObjectSecurity = setKernelObjectSecurity;
  systemCalls.getDiskFreeSpaceEx = getDiskFreeSpaceEx;
  systemCalls.runsUnderWine = runsUnderWine;
  char rules[1024];
  DWORD length = GetEnvironmentVariableA("NAMEFIT_SEAM", rules, sizeof rules);
  if (length > 0 && length < sizeof rules) parse(rules);
  return true;
}

// Before main: the entry point is the program's own, unchanged.
const bool installed = install();

}  // namespace
