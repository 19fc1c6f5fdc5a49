#!/bin/sh
# The tree's shell scripts are code too: every one under tests/, bench/,
# fuzz/, examples/ and doc/ (a .sh file, or one that starts with a shell's
# #! line), and .ci/run, passes shellcheck at warning level with the files
# it sources followed (.shellcheckrc: found from the script's folder).
# Usage: scripts_check.sh SOURCE_DIR
set -u
cd "$1" || exit 1
if ! command -v shellcheck > /dev/null 2>&1; then
  echo "skipped: the shell scripts' check: it needs the package shellcheck"
  exit 77
fi
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find tests bench fuzz examples doc -type f | sort | while read -r file; do
  case "$file" in
    *.sh) echo "$file" ;;
    *) head -n 1 "$file" | grep -Eq '^#!.*[/ ](ba|da)?sh( |$)' && echo "$file" ;;
  esac
done > "$list"
echo .ci/run >> "$list"
# One call for all, so that each problem shows once with its file and line.
tr '\n' '\0' < "$list" | xargs -0 shellcheck -x -S warning -f gcc
