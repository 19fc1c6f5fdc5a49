// show-security.exe FILE [DACL]: the security of FILE as GetSecurityInfo reads
// it, one "name: value" line each: owner, group and the DACL in SDDL (its "P"
// and "AI" say protected and auto-inherited). With DACL ("D:..." in SDDL) that
// DACL is set first, through SetSecurityInfo, as a user's tool would set it.
// Ends with 1 when FILE cannot be read or the DACL not set.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

#include "tests/windows/child_process.h"

namespace {

constexpr SECURITY_INFORMATION kShown =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

void printLine(const char* name, const wchar_t* value) {
  char bytes[8192];
  if (!WideCharToMultiByte(CP_UTF8, 0, value, -1, bytes, sizeof bytes, nullptr, nullptr)) bytes[0] = 0;
  std::printf("%s: %s\n", name, bytes);
}

void printSid(const char* name, PSID sid) {
  LPWSTR text = nullptr;
  printLine(name, sid && ConvertSidToStringSidW(sid, &text) ? text : L"none");
  LocalFree(text);
}

bool setDacl(HANDLE file, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR wanted = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &wanted, nullptr)) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
  GetSecurityDescriptorControl(wanted, &control, &revision);
  SECURITY_INFORMATION protection =
      control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
  DWORD error =
      SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr, nullptr, dacl, nullptr);
  LocalFree(wanted);
  return error == ERROR_SUCCESS;
}

bool show(HANDLE file) {
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, kShown, &owner, &group, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  printSid("owner", owner);
  printSid("group", group);
  LPWSTR text = nullptr;
  bool converted = ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                        DACL_SECURITY_INFORMATION, &text, nullptr);
  printLine("dacl", converted ? text : L"?");
  LocalFree(text);
  LocalFree(descriptor);
  return converted;
}

}  // namespace

int main() {
  const wchar_t* name = test_helpers::argument(1);
  const wchar_t* dacl = test_helpers::argument(2);
  if (!name) return 1;
  HANDLE file = CreateFileW(name, READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  bool done = (!dacl || setDacl(file, dacl)) && show(file);
  CloseHandle(file);
  return done ? 0 : 1;
}
