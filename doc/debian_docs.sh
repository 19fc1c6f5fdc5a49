#!/bin/sh
# The documents in the shape Debian's tools expect, made from the tree's own
# (the manual page is made as it is installed: doc/manual_page.cmake):
#   copyright          LICENSE in Debian's machine-readable copyright format
#   changelog.gz       NEWS as a Debian changelog, one entry a release
#   README.md          README.md, its links to doc/ made to find the pages beside it
# Usage: debian_docs.sh SOURCE_DIR OUT_DIR "NAME <ADDRESS>"
set -eu
source_dir=$1
out=$2
maintainer=$3
mkdir -p "$out"

# LICENSE: a title, its "Copyright (c) YEAR HOLDER" line, then the text.
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: namefit"
  echo "Upstream-Contact: $maintainer"
  echo
  echo "Files: *"
  echo "Copyright: $holder"
  echo "License: Expat"
  sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '/./,$!d' | sed 's/^$/./; s/^/ /'
} > "$out/copyright"

# NEWS: a title line, then "VERSION (YYYY-MM-DD)" opens a release, "* " an
# item, an indented line goes on with it. Any other line stops the build
# rather than go missing from the changelog.
awk -v maintainer="$maintainer" '
  function close_entry() { if (open) printf "\n -- %s  %s\n", maintainer, stamp }
  /^[0-9][0-9.]* \([0-9-]+\)$/ {
    close_entry()
    if (open) print ""
    version = $1; date = substr($2, 2, length($2) - 2)
    command = "date -u -R -d " date
    command | getline stamp
    close(command)
    printf "namefit (%s) unstable; urgency=medium\n\n", version
    open = 1; next
  }
  open && /^\* / { printf "  %s\n", $0; next }
  open && /^  / { printf "  %s\n", $0; next }
  NR == 1 || /^$/ { next }
  { printf "NEWS:%d: not a release, an item or its next line: %s\n", NR, $0 > "/dev/stderr"; failed = 1; exit 1 }
  END { if (!failed) close_entry() }
' "$source_dir/NEWS" > "$out/changelog"
gzip -9n -c "$out/changelog" > "$out/changelog.gz"
rm "$out/changelog"

sed 's|](doc/|](|g' "$source_dir/README.md" > "$out/README.md"
