// Names as DOS saw them: QWK packets come from DOS, whose names ignore letter
// case, and unpacked here their files are often lower case (control.dat).
#pragma once

#include <limits.h>

namespace platform::posix {

/// The name to use for `typed`: `typed` itself when it exists, or when its
/// directory does not hold exactly one entry whose name equals its last
/// component ignoring ASCII letter case; otherwise that entry's path, kept in
/// `found`. Only the last component is matched this way.
const char* nameAsDosSawIt(const char* typed, char (&found)[PATH_MAX]);

}  // namespace platform::posix
