// The former's security on the new file.
//
// Windows: the new file is made as any new file in the folder (its inherited
// ACEs), then given the former's DACL where the two differ, as it is: explicit
// and inherited ACEs and the protected and auto-inherited bits, through the
// handle (SetKernelObjectSecurity, which SetFileSecurityW is by name:
// SetSecurityInfo would derive the inherited ACEs again). The owner and the
// group follow where the process may set them; otherwise the new file is the
// user's own, as anything the user makes. What the file then holds is read
// back: where it grants someone more than the former, the replacement is
// refused, unless the former's DACL was only its folder's inheritance, which
// the new file beside it has too.
//
// Wine keeps no DACL. It shows one made from the Unix mode (SYSTEM; the owner
// with the user's bits, read bringing execute; Everyone with the others'; the
// group not at all), and turns a DACL that is set into a mode, giving the
// group the owner's bits: the former's own DACL set on the new file made a
// 0640 file 0770. So there nothing is set: the new file is created with the
// former's ACEs for Everyone alone, without execute, from which wine makes
// the mode (less the umask), and the read-only attribute is cleared, which
// gives the owner read and write. That mode grants what the former's DACL
// shows and no more: the group, which it does not show, gets what others get
// (0600 for a file of 0600 or 0640, 0644 for one of 0644 or 0664), and write
// too where it may read and the umask lets it (002), as on any file wine makes.
#include "platform/windows/security.h"

#include "platform/windows/nt_security.h"
#include "platform/windows/win32.h"

namespace platform::windows {
namespace {

constexpr SECURITY_INFORMATION kAllParts =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
constexpr SECURITY_DESCRIPTOR_CONTROL kDaclControl = SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED;
constexpr DWORD kAclBytes = 65532;  // an ACL's size is 16 bits, in whole DWORDs

struct SecurityRun {
  Security current;        ///< the new file's, as it reads back
  bool underWine;          ///< no DACL is set: one read is the mode's
  bool createdForWine;     ///< with the DACL of makeWineDacl
  ErrorNumber unfinished;  ///< why finishCreation could not give the owner read and write
  SECURITY_DESCRIPTOR atCreation;
  SECURITY_ATTRIBUTES attributes;
  alignas(8) uint8_t aclBytes[kAclBytes];
};
SecurityRun run = {};

SID everyone = {SID_REVISION, 1, SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}};

PSECURITY_DESCRIPTOR descriptorOf(const Security& security) { return const_cast<uint8_t*>(security.bytes); }

/// No DACL, or a null one, lets everyone do everything: `acl` is then nullptr.
struct Dacl {
  PACL acl;
  SECURITY_DESCRIPTOR_CONTROL control;
};

Dacl daclOf(const Security& security) {
  BOOLEAN present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  ULONG revision = 0;
  if (!succeeded(RtlGetDaclSecurityDescriptor(descriptorOf(security), &present, &acl, &defaulted))) acl = nullptr;
  RtlGetControlSecurityDescriptor(descriptorOf(security), &control, &revision);
  return {present ? acl : nullptr, static_cast<SECURITY_DESCRIPTOR_CONTROL>(control & kDaclControl)};
}

// Allowed and denied ACEs share one layout: header, mask, SID.
const ACCESS_ALLOWED_ACE* aceAt(PACL acl, DWORD index) {
  PVOID ace = nullptr;
  return succeeded(RtlGetAce(acl, index, &ace)) ? static_cast<const ACCESS_ALLOWED_ACE*>(ace) : nullptr;
}

PSID sidOf(const ACCESS_ALLOWED_ACE* ace) { return const_cast<DWORD*>(&ace->SidStart); }

bool isPlain(const ACCESS_ALLOWED_ACE* ace) {
  return ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE || ace->Header.AceType == ACCESS_DENIED_ACE_TYPE;
}

// Inherit-only ACEs are for a folder's children, not for the file itself.
bool applies(const ACCESS_ALLOWED_ACE* ace) { return !(ace->Header.AceFlags & INHERIT_ONLY_ACE); }

DWORD fileRights(DWORD mask) {
  GENERIC_MAPPING files = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  RtlMapGenericMask(&mask, &files);
  return mask;
}

bool sameBytes(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

bool sameDacl(const Dacl& a, const Dacl& b) {
  if (a.control != b.control) return false;
  if (!a.acl || !b.acl) return a.acl == b.acl;
  if (a.acl->AceCount != b.acl->AceCount) return false;
  for (DWORD i = 0; i < a.acl->AceCount; ++i) {
    const ACCESS_ALLOWED_ACE* x = aceAt(a.acl, i);
    const ACCESS_ALLOWED_ACE* y = aceAt(b.acl, i);
    if (!x || !y || x->Header.AceSize != y->Header.AceSize || !sameBytes(x, y, x->Header.AceSize)) return false;
  }
  return true;
}

// Every right the ACEs of `type` in `acl` give or refuse `sid`.
DWORD rightsOf(PACL acl, BYTE type, PSID sid) {
  DWORD rights = 0;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    const ACCESS_ALLOWED_ACE* ace = aceAt(acl, i);
    if (ace && ace->Header.AceType == type && applies(ace) && RtlEqualSid(sidOf(ace), sid))
      rights |= fileRights(ace->Mask);
  }
  return rights;
}

// Whether `newer` grants no one a right that `former` does not: each right it
// allows a SID, the former allows that SID too; each the former denies a SID,
// it denies as well, before it allows anything, so that its denials hold
// whatever groups a user is in. Other kinds of ACE are not judged.
bool grantsNoMore(const Dacl& newer, const Dacl& former) {
  if (!former.acl) return true;
  if (!newer.acl) return false;
  bool allowing = false;
  for (DWORD i = 0; i < newer.acl->AceCount; ++i) {
    const ACCESS_ALLOWED_ACE* ace = aceAt(newer.acl, i);
    if (!ace || !isPlain(ace)) return false;
    if (!applies(ace)) continue;
    if (ace->Header.AceType == ACCESS_DENIED_ACE_TYPE && allowing) return false;
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
      allowing = true;
      if (fileRights(ace->Mask) & ~rightsOf(former.acl, ACCESS_ALLOWED_ACE_TYPE, sidOf(ace))) return false;
    }
  }
  for (DWORD i = 0; i < former.acl->AceCount; ++i) {
    const ACCESS_ALLOWED_ACE* ace = aceAt(former.acl, i);
    if (!ace || !isPlain(ace)) return false;
    if (ace->Header.AceType == ACCESS_DENIED_ACE_TYPE && applies(ace) &&
        (fileRights(ace->Mask) & ~rightsOf(newer.acl, ACCESS_DENIED_ACE_TYPE, sidOf(ace))))
      return false;
  }
  return true;
}

bool onlyInherited(const Dacl& dacl) {
  if (!dacl.acl || (dacl.control & SE_DACL_PROTECTED) || dacl.acl->AceCount == 0) return false;
  for (DWORD i = 0; i < dacl.acl->AceCount; ++i) {
    const ACCESS_ALLOWED_ACE* ace = aceAt(dacl.acl, i);
    if (!ace || !(ace->Header.AceFlags & INHERITED_ACE)) return false;
  }
  return true;
}

bool sameSid(PSID a, PSID b) { return a && b ? RtlEqualSid(a, b) != FALSE : a == b; }

PSID ownerOf(const Security& security) {
  PSID owner = nullptr;
  BOOLEAN defaulted = FALSE;
  return succeeded(RtlGetOwnerSecurityDescriptor(descriptorOf(security), &owner, &defaulted)) ? owner : nullptr;
}

PSID groupOf(const Security& security) {
  PSID group = nullptr;
  BOOLEAN defaulted = FALSE;
  return succeeded(RtlGetGroupSecurityDescriptor(descriptorOf(security), &group, &defaulted)) ? group : nullptr;
}

// Setting another owner takes a privilege (or a group the user may own with):
// without it the new file stays the user's own.
bool setParts(HANDLE file, SECURITY_INFORMATION parts, const Security& from) {
  return inSystem([&] { return systemCalls.setKernelObjectSecurity(file, parts, descriptorOf(from)); });
}

void keepOwnerAndGroup(HANDLE file, const Security& former) {
  if (!sameSid(ownerOf(former), ownerOf(run.current))) setParts(file, OWNER_SECURITY_INFORMATION, former);
  if (!sameSid(groupOf(former), groupOf(run.current))) setParts(file, GROUP_SECURITY_INFORMATION, former);
}

bool setDacl(HANDLE file, const Security& former, SECURITY_DESCRIPTOR_CONTROL control) {
  SECURITY_INFORMATION protection =
      control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
  return setParts(file, DACL_SECURITY_INFORMATION | protection, former);
}

// The former's ACEs for Everyone, without execute (CONTROL.ALT is no program).
bool makeWineDacl(const Dacl& former) {
  auto* acl = reinterpret_cast<PACL>(run.aclBytes);
  if (!former.acl || !succeeded(RtlCreateAcl(acl, sizeof run.aclBytes, ACL_REVISION))) return false;
  for (DWORD i = 0; i < former.acl->AceCount; ++i) {
    const ACCESS_ALLOWED_ACE* ace = aceAt(former.acl, i);
    if (!ace || !applies(ace) || !RtlEqualSid(sidOf(ace), &everyone)) continue;
    DWORD rights = fileRights(ace->Mask);
    NtStatus added = ace->Header.AceType == ACCESS_DENIED_ACE_TYPE
                         ? RtlAddAccessDeniedAce(acl, ACL_REVISION, rights, &everyone)
                         : RtlAddAccessAllowedAce(acl, ACL_REVISION, rights & ~FILE_EXECUTE, &everyone);
    if (!succeeded(added)) return false;
  }
  return succeeded(RtlCreateSecurityDescriptor(&run.atCreation, SECURITY_DESCRIPTOR_REVISION)) &&
         succeeded(RtlSetDaclSecurityDescriptor(&run.atCreation, TRUE, acl, FALSE));
}

}  // namespace

void readSecurity(HANDLE file, Security& security) {
  DWORD needed = 0;
  security.known =
      inSystem([&] {
        return systemCalls.getKernelObjectSecurity(file, kAllParts, security.bytes, kSecurityBytes, &needed);
      }) != FALSE;
  security.error = security.known ? 0 : lastError();
}

LPSECURITY_ATTRIBUTES securityAtCreation(const Security* former) {
  run.underWine = former && former->known && systemCalls.runsUnderWine();
  run.createdForWine = run.underWine && makeWineDacl(daclOf(*former));
  if (!run.createdForWine) return nullptr;
  run.attributes = {sizeof run.attributes, &run.atCreation, FALSE};
  return &run.attributes;
}

// Wine's way of clearing the read-only attribute gives the owner read and
// write (fchmod). Where that fails on a file left read-only the run is
// refused (the file deletes itself all the same); a file system without
// modes (FAT) refuses fchmod but makes every file writable, and its file is
// not to be refused for that.
void finishCreation(HANDLE file) {
  run.unfinished = 0;
  if (!run.createdForWine) return;
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  if (systemCalls.setFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) return;
  ErrorNumber refused = lastError();
  BY_HANDLE_FILE_INFORMATION made = {};
  if (!systemCalls.getFileInformationByHandle(file, &made) || (made.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    run.unfinished = refused;
}

ErrorNumber keepSecurity(HANDLE file, const Security* formerOrNone) {
  if (!formerOrNone) return 0;
  const Security& former = *formerOrNone;
  // A file system that keeps no security says so; otherwise nothing would show
  // what the new file may grant.
  if (!former.known)
    return former.error == ERROR_NOT_SUPPORTED || former.error == ERROR_INVALID_FUNCTION ? 0 : former.error;
  if (run.unfinished) return run.unfinished;
  Dacl wanted = daclOf(former);
  ErrorNumber refusal = ERROR_ACCESS_DENIED;
  readSecurity(file, run.current);
  if (!run.underWine) {
    if (run.current.known) keepOwnerAndGroup(file, former);
    if (run.current.known && sameDacl(daclOf(run.current), wanted)) return 0;
    if (!setDacl(file, former, wanted.control)) refusal = lastError();
    readSecurity(file, run.current);
  }
  if (run.current.known && (sameDacl(daclOf(run.current), wanted) || grantsNoMore(daclOf(run.current), wanted)))
    return 0;
  return onlyInherited(wanted) ? 0 : refusal;
}

}  // namespace platform::windows
