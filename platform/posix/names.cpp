// Finding the one entry whose name differs from the typed one in letter case only.
#include "platform/posix/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

char foldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (foldAscii(*a) != foldAscii(*b)) return false;
  return *a == *b;
}

// Any refusal but ENOENT is left to the open.
bool existsAsTyped(const char* typed) {
  struct stat status;
  return systemCalls.fstatat(AT_FDCWD, typed, &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

const char* nameAsDosSawIt(const char* typed, char (&found)[PATH_MAX]) {
  const char* slash = strrchr(typed, '/');
  const char* leaf = slash ? slash + 1 : typed;
  size_t directoryLength = static_cast<size_t>(leaf - typed);
  // An entry that matches is as long as the typed name.
  if (*leaf == '\0' || strlen(typed) >= PATH_MAX || existsAsTyped(typed)) return typed;

  memcpy(found, typed, directoryLength);
  found[directoryLength] = '\0';
  DIR* directory = opendir(directoryLength ? found : ".");
  if (!directory) return typed;
  int matches = 0;
  while (const dirent* entry = readdir(directory)) {
    if (!equalIgnoringAsciiCase(entry->d_name, leaf)) continue;
    if (++matches > 1) break;
    strcpy(found + directoryLength, entry->d_name);
  }
  closedir(directory);
  return matches == 1 ? found : typed;
}

}  // namespace platform::posix
