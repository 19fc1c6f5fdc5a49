// show-resources.exe PROGRAM: what Windows reads of PROGRAM's resources, one
// "name: value" line each: the version resource through version.dll (the
// fixed file and product versions, then every string of the 040904B0 table)
// and the manifest's text as the loader finds it, then whether the loader's
// parser takes that manifest (CreateActCtxW, which a program with a broken
// manifest fails to start on). Ends with 1 when one is missing or refused.
#include <windows.h>

#include <cstdio>

#include "tests/windows/child_process.h"

namespace {

const wchar_t* const kStrings[] = {L"CompanyName",     L"FileDescription",  L"FileVersion",
                                   L"InternalName",    L"LegalCopyright",   L"OriginalFilename",
                                   L"ProductName",     L"ProductVersion"};

void printVersion(const char* name, DWORD high, DWORD low) {
  std::printf("%s: %lu.%lu.%lu.%lu\n", name, high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
}

bool showVersion(const wchar_t* program) {
  static BYTE block[65536];
  DWORD size = GetFileVersionInfoSizeW(program, nullptr);
  if (size == 0 || size > sizeof block || !GetFileVersionInfoW(program, 0, size, block)) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return false;
  printVersion("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  printVersion("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  for (const wchar_t* name : kStrings) {
    wchar_t path[64] = L"\\StringFileInfo\\040904B0\\";
    lstrcatW(path, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block, path, reinterpret_cast<void**>(&value), &length)) value = const_cast<wchar_t*>(L"");
    char bytes[1024];
    WideCharToMultiByte(CP_UTF8, 0, value, -1, bytes, sizeof bytes, nullptr, nullptr);
    std::printf("%ls: %s\n", name, bytes);
  }
  return true;
}

bool showManifest(const wchar_t* program) {
  HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!text) return false;
  std::printf("manifest:\n%.*s\n", static_cast<int>(SizeofResource(module, found)), text);
  return true;
}

bool showActivationContext(const wchar_t* program) {
  ACTCTXW context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = program;
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE made = CreateActCtxW(&context);
  if (made == INVALID_HANDLE_VALUE) {
    std::printf("activation context: refused (%lu)\n", GetLastError());
    return false;
  }
  std::printf("activation context: made\n");
  ReleaseActCtx(made);
  return true;
}

}  // namespace

int main() {
  const wchar_t* program = test_helpers::argument(1);
  if (!program) return 1;
  bool version = showVersion(program);
  bool manifest = showManifest(program) && showActivationContext(program);
  return version && manifest ? 0 : 1;
}
