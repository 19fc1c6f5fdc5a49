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

// The two first in byte order of the entries that match, so that they are
// named alike whatever order the folder lists them in, and whether more match.
void keepAlike(Alike& alike, int matches, const char* entry) {
  alike.more = matches > 2;
  if (matches == 1 || strcmp(entry, alike.first) < 0) {
    if (matches > 1) strcpy(alike.second, alike.first);
    strcpy(alike.first, entry);
  } else if (matches == 2 || strcmp(entry, alike.second) < 0) {
    strcpy(alike.second, entry);
  }
}

// Any refusal but ENOENT is left to the open.
bool existsAsTyped(const char* typed) {
  struct stat status;
  return systemCalls.fstatat(AT_FDCWD, typed, &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

const char* nameAsDosSawIt(const char* typed, char (&found)[PATH_MAX], Alike& alike) {
  alike = {};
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
    if (++matches == 1) strcpy(found + directoryLength, entry->d_name);
    keepAlike(alike, matches, entry->d_name);
  }
  closedir(directory);
  if (matches < 2) alike = {};
  return matches == 1 ? found : typed;
}

}  // namespace platform::posix
