#!/bin/sh
# The core (converter/ and textio/) also builds for a freestanding DOS target:
# it includes only <cstdint>, <cstddef> and our own headers (never the POSIX
# side of platform/), and its objects call nothing outside our namespaces but
# memchr, memcpy and memcmp.
# Usage: [NM=TOOL] freestanding_check.sh SOURCE_DIR LIBRARY_OR_OBJECT...
# NM names the nm that reads the objects (a cross build's own), nm unless given.
set -u
source_dir=$1
shift
failed=0

allowed='#include <(cstdint|cstddef)>|#include "(converter|textio)/[a-z_]+\.h"'
allowed="$allowed"'|#include "platform/(platform|heap|index_memory|profile|run_seed)\.h"'
bad_includes=$(grep -rn '#include' "$source_dir/converter" "$source_dir/textio" | grep -v -E "$allowed")
if [ -n "$bad_includes" ]; then
  echo "core includes beyond the freestanding set:"
  echo "$bad_includes"
  failed=1
fi

ours='^(platform|textio|converter)::|^(memchr|memcpy|memcmp|memmove|memset)$'
ours="$ours"'|^_GLOBAL_OFFSET_TABLE_$|^__(asan|ubsan|sanitizer)_'
for library in "$@"; do
  foreign=$(${NM:-nm} -u -C "$library" |
    awk 'NF == 2 && $1 == "U" { print $2 } NF > 2 && $1 == "U" { $1 = ""; print }' |
    sed 's/^ //' | sort -u | grep -v -E "$ours")
  if [ -n "$foreign" ]; then
    echo "$library calls outside the core and the platform:"
    echo "$foreign"
    failed=1
  fi
done

[ $failed -eq 0 ] && echo "the core is freestanding"
exit $failed
