// The real Win32 calls behind the test seam of win32.h. Each goes through a
// function of ours, so that the table is filled before any code runs.
#include <windows.h>

#include "platform/windows/nt_security.h"
#include "platform/windows/win32.h"

namespace platform::windows {
namespace {

// Passes each call's arguments on to the wide-character Win32 function and hands back its result,
// leaving the last error as that call set it for lastError to read after a failure. The two
// security calls go to ntdll instead, and fromStatus turns their status into the same BOOL and
// last error. The wine test has no Win32 counterpart and looks for an ntdll export. Callers reach
// these functions through systemCalls, whose entries tests may replace.
HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE templateFile) {
  return CreateFileW(name, access, share, security, disposition, flags, templateFile);
}
BOOL WINAPI readFile(HANDLE file, LPVOID into, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
  return ReadFile(file, into, count, got, overlapped);
}
// TRUE alone does not mean that all bytes went: writeWholePages compares `put` with the count it
// gave and takes less as a full disk.
BOOL WINAPI writeFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD put, LPOVERLAPPED overlapped) {
  return WriteFile(file, bytes, count, put, overlapped);
}
BOOL WINAPI closeHandle(HANDLE handle) { return CloseHandle(handle); }
BOOL WINAPI flushFileBuffers(HANDLE file) { return FlushFileBuffers(file); }
BOOL WINAPI moveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveFileExW(from, to, flags); }
BOOL WINAPI deleteFile(LPCWSTR name) { return DeleteFileW(name); }
DWORD WINAPI getFileType(HANDLE file) { return GetFileType(file); }
// The result is the length without the terminator when the path fits, else the room needed with
// it: a path of 4 units gives 4 for a capacity of 5, but 5 for a capacity of 4. 0 is a failure.
DWORD WINAPI getFullPathName(LPCWSTR name, DWORD capacity, LPWSTR into, LPWSTR* leaf) {
  return GetFullPathNameW(name, capacity, into, leaf);
}
DWORD WINAPI getLongPathName(LPCWSTR name, LPWSTR into, DWORD capacity) {
  return GetLongPathNameW(name, into, capacity);
}
DWORD WINAPI getFinalPathNameByHandle(HANDLE file, LPWSTR into, DWORD capacity, DWORD flags) {
  return GetFinalPathNameByHandleW(file, into, capacity, flags);
}
BOOL WINAPI getFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  return GetFileInformationByHandle(file, information);
}
BOOL WINAPI setFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
  return SetFileInformationByHandle(file, kind, information, size);
}
BOOL WINAPI getConsoleMode(HANDLE console, LPDWORD mode) { return GetConsoleMode(console, mode); }
// `count` and `put` are in UTF-16 units, not bytes.
BOOL WINAPI writeConsole(HANDLE console, const VOID* units, DWORD count, LPDWORD put, LPVOID reserved) {
  return WriteConsoleW(console, units, count, put, reserved);
}

BOOL WINAPI setConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) { return SetConsoleCtrlHandler(handler, add); }
// GetKernelObjectSecurity and SetKernelObjectSecurity as advapi32 makes them
// of ntdll's calls (nt_security.h): the failure's number as the last error.
BOOL fromStatus(NtStatus status) {
  if (succeeded(status)) return TRUE;
  // For example, STATUS_ACCESS_DENIED becomes ERROR_ACCESS_DENIED (5). Success leaves the last
  // error untouched, so it means something only after FALSE.
  SetLastError(RtlNtStatusToDosError(status));
  return FALSE;
}
BOOL WINAPI getKernelObjectSecurity(HANDLE file, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR into, DWORD capacity,
                                    LPDWORD needed) {
  // Starts at 0 so that `needed` gets a defined value even if the query fails before it sets a
  // length.
  ULONG wanted = 0;
  BOOL read = fromStatus(NtQuerySecurityObject(file, parts, into, capacity, &wanted));
  *needed = wanted;
  return read;
}
BOOL WINAPI setKernelObjectSecurity(HANDLE file, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR from) {
  return fromStatus(NtSetSecurityObject(file, parts, from));
}
BOOL WINAPI getDiskFreeSpaceEx(LPCWSTR folder, PULARGE_INTEGER toCaller, PULARGE_INTEGER total,
                               PULARGE_INTEGER free) {
  return GetDiskFreeSpaceExW(folder, toCaller, total, free);
}
BOOL WINAPI runsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // The export is only looked up, never called.
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

// Filled by position, so the order must be that of SystemCalls: closeHandle and flushFileBuffers
// have the same type, and swapping them would still compile.
SystemCalls systemCalls = {createFile,
                           readFile,
                           writeFile,
                           closeHandle,
                           flushFileBuffers,
                           moveFileEx,
                           deleteFile,
                           getFileType,
                           getFullPathName,
                           getLongPathName,
                           getFinalPathNameByHandle,
                           getFileInformationByHandle,
                           setFileInformationByHandle,
                           getConsoleMode,
                           writeConsole,
                           setConsoleCtrlHandler,
                           getKernelObjectSecurity,
                           setKernelObjectSecurity,
                           getDiskFreeSpaceEx,
                           runsUnderWine};

}  // namespace platform::windows
