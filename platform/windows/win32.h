// What the Windows platform adds behind platform.h: the table of Win32 calls it
// makes (real calls by default, replaceable by tests), its handles, and the
// points at which a Ctrl-C, noted by the console's own thread, is taken.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::windows {

/// Every Win32 call of the platform goes through this table, so that a test can
/// make the Nth call fail with a chosen error or raise a Ctrl-C before it runs.
struct SystemCalls {
  HANDLE(WINAPI* createFile)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile);
  BOOL(WINAPI* readFile)(HANDLE file, LPVOID into, DWORD count, LPDWORD got, LPOVERLAPPED overlapped);
  BOOL(WINAPI* writeFile)(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD put, LPOVERLAPPED overlapped);
  BOOL(WINAPI* closeHandle)(HANDLE handle);
  BOOL(WINAPI* flushFileBuffers)(HANDLE file);
  BOOL(WINAPI* moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
  BOOL(WINAPI* deleteFile)(LPCWSTR name);
  DWORD(WINAPI* getFileType)(HANDLE file);
  DWORD(WINAPI* getFullPathName)(LPCWSTR name, DWORD capacity, LPWSTR into, LPWSTR* leaf);
  DWORD(WINAPI* getLongPathName)(LPCWSTR name, LPWSTR into, DWORD capacity);
  DWORD(WINAPI* getFinalPathNameByHandle)(HANDLE file, LPWSTR into, DWORD capacity, DWORD flags);
  BOOL(WINAPI* getFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  BOOL(WINAPI* setFileInformationByHandle)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                           DWORD size);
  BOOL(WINAPI* getConsoleMode)(HANDLE console, LPDWORD mode);
  BOOL(WINAPI* writeConsole)(HANDLE console, const VOID* units, DWORD count, LPDWORD put, LPVOID reserved);
  BOOL(WINAPI* setConsoleCtrlHandler)(PHANDLER_ROUTINE handler, BOOL add);
  BOOL(WINAPI* getKernelObjectSecurity)(HANDLE file, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR into,
                                        DWORD capacity, LPDWORD needed);
  BOOL(WINAPI* setKernelObjectSecurity)(HANDLE file, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR from);
  BOOL(WINAPI* getDiskFreeSpaceEx)(LPCWSTR folder, PULARGE_INTEGER toCaller, PULARGE_INTEGER total,
                                   PULARGE_INTEGER free);
  /// Whether the system is wine (its ntdll exports wine_get_version), which
  /// shows a DACL made from the Unix mode and turns one that is set into a mode.
  BOOL(WINAPI* runsUnderWine)();
};
extern SystemCalls systemCalls;

/// Files are opened sharing everything: an input may be replaced while it is
/// read (the output over its own input), and a new file is moved by its name
/// while its handle is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Another program may hold a file for a moment (a virus scanner, another run
/// looking at it): an open or a move refused for that is tried again for a second.
constexpr int kBusyAttempts = 20;
constexpr DWORD kBusyPauseMilliseconds = 50;

/// GetLastError's number; one beyond 16 bits would be cut to another, so it
/// is reported as a general failure.
ErrorNumber lastError();

/// Marks an open file to be deleted as its last handle closes, or unmarks it;
/// makes no call that looks for a Ctrl-C.
bool markForDeletion(HANDLE file, bool mark);

/// The handle the text layer holds for a Win32 handle: 0 to 2 the standard
/// ones, the rest slots of a small table. Nothing when the table is full.
bool takeHandle(HANDLE file, Handle& handle);
HANDLE win32Handle(Handle handle);
void freeHandle(Handle handle);

/// Ctrl-C, Ctrl-Break and the closing of the window come on a thread of the
/// console's own. That thread only notes them (and breaks a call that waits);
/// the main thread takes the way out when its current call returns or before
/// its next one, so that only the main thread ever writes, moves or deletes.
[[noreturn]] void takeInterrupt();
bool interruptNoted();

template <typename Call>
auto inSystem(Call call) {
  if (interruptNoted()) takeInterrupt();  // never carried into a call that may wait
  auto result = call();
  if (interruptNoted()) takeInterrupt();  // the call is over, done or broken off
  return result;
}

/// The finished file is about to take its target's place: from here on Ctrl-C
/// no longer changes how the run ends. One noted before is taken now.
void commitOutcome();

/// The entry point hands over the command line the process was started with.
void takeCommandLine(const wchar_t* line);
/// Decides once, at start: standard output is a console (GetConsoleMode succeeds).
void chooseConsole();
bool writesToConsole();
/// writeBlock for standard output when it is a console.
ErrorNumber writeToConsole(const uint8_t* bytes, uint16_t count, uint16_t& taken);
/// Writes out the bytes of a sequence still held; called as the process ends.
void finishConsole();

}  // namespace platform::windows
