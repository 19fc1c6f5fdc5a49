// The security calls of ntdll, which every process has loaded: advapi32's of
// the same names are these, and loading advapi32 (under wine with sechost and
// ucrtbase) took 4 to 5 ms of every run there. Each is in Windows NT 4 and later.
#pragma once

#include <windows.h>

namespace platform::windows {

/// An NTSTATUS: negative for a failure.
using NtStatus = LONG;

// Zero and positive statuses pass; the top bit marks both warnings and errors, so 0xC0000022
// (access denied) is negative as a LONG and fails.
inline bool succeeded(NtStatus status) { return status >= 0; }

}  // namespace platform::windows

extern "C" {
using platform::windows::NtStatus;
__declspec(dllimport) NtStatus NTAPI NtQuerySecurityObject(HANDLE object, SECURITY_INFORMATION parts,
                                                           PSECURITY_DESCRIPTOR into, ULONG capacity, PULONG needed);
__declspec(dllimport) NtStatus NTAPI NtSetSecurityObject(HANDLE object, SECURITY_INFORMATION parts,
                                                         PSECURITY_DESCRIPTOR from);
// The calls here return their failure instead of setting the last error; this turns it into a
// Win32 code, 0xC0000022 into 5 (ERROR_ACCESS_DENIED).
__declspec(dllimport) ULONG NTAPI RtlNtStatusToDosError(NtStatus status);
// `dacl` is set only when `present` comes back TRUE, and points into the descriptor, so it lasts
// no longer than those bytes.
__declspec(dllimport) NtStatus NTAPI RtlGetDaclSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, PBOOLEAN present,
                                                                  PACL* dacl, PBOOLEAN defaulted);
__declspec(dllimport) NtStatus NTAPI RtlGetControlSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor,
                                                                     PSECURITY_DESCRIPTOR_CONTROL control,
                                                                     PULONG revision);
// Succeeds with a null `owner` when the descriptor has none, which is why sameSid compares nulls
// itself.
__declspec(dllimport) NtStatus NTAPI RtlGetOwnerSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                                                   PBOOLEAN defaulted);
__declspec(dllimport) NtStatus NTAPI RtlGetGroupSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID* group,
                                                                   PBOOLEAN defaulted);
__declspec(dllimport) NtStatus NTAPI RtlCreateSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, ULONG revision);
// Stores the pointer without copying the ACL, which must therefore outlive the descriptor.
__declspec(dllimport) NtStatus NTAPI RtlSetDaclSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, BOOLEAN present,
                                                                  PACL dacl, BOOLEAN defaulted);
__declspec(dllimport) NtStatus NTAPI RtlGetAce(PACL acl, ULONG index, PVOID* ace);
__declspec(dllimport) NtStatus NTAPI RtlCreateAcl(PACL acl, ULONG bytes, ULONG revision);
// Appends at the end, so the order of calls is the order in which the ACEs are evaluated.
__declspec(dllimport) NtStatus NTAPI RtlAddAccessAllowedAce(PACL acl, ULONG revision, ACCESS_MASK rights, PSID sid);
__declspec(dllimport) NtStatus NTAPI RtlAddAccessDeniedAce(PACL acl, ULONG revision, ACCESS_MASK rights, PSID sid);
__declspec(dllimport) BOOLEAN NTAPI RtlEqualSid(PSID a, PSID b);
// Rewrites the mask in place: with the file mapping GENERIC_READ (0x80000000) becomes 0x120089, so
// generic and specific masks can be compared bit by bit.
__declspec(dllimport) VOID NTAPI RtlMapGenericMask(PACCESS_MASK rights, const GENERIC_MAPPING* mapping);
}
