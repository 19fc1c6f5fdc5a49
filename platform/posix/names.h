// Names as DOS saw them: QWK packets come from DOS, whose names ignore letter
// case, and unpacked here their files are often lower case (control.dat).
#pragma once

#include <limits.h>

namespace platform::posix {

/// The entries whose names equal a typed name's last component ignoring ASCII
/// letter case, when more than one does: the first two in byte order.
struct Alike {
  char first[NAME_MAX + 1];   ///< empty: none (or only one)
  char second[NAME_MAX + 1];
  bool more;                  ///< a third one, or more, too
};

/// The name to use for `typed`: `typed` itself when it exists, or when its
/// directory does not hold exactly one entry whose name equals its last
/// component ignoring ASCII letter case; otherwise that entry's path, kept in
/// `found`. Only the last component is matched this way. Where several entries
/// match, `alike` names them, and `typed` is used as it is.
const char* nameAsDosSawIt(const char* typed, char (&found)[PATH_MAX], Alike& alike);

}  // namespace platform::posix
