#!/bin/sh
# Converts the sample packet's CONTROL.DAT in BUILD/demo and shows the result.
# The console's bytes are code page 437 (the progress mark is byte FE, a small
# square); they are shown through iconv where it exists.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/demo"
cd "$build/demo"
cp "$here/CONTROL.DAT" "$here/CONFS.LST" .
rm -f CONTROL.ALT console.txt

show() {
  if command -v iconv >/dev/null 2>&1; then iconv -f CP437 -t UTF-8 "$1"; else cat "$1"; fi
}

echo "\$ namefit CONFS.LST"
status=0
../namefit CONFS.LST > console.txt || status=$?
show console.txt
echo "(exit status $status)"
echo
echo "CONTROL.ALT, in $build/demo (CR LF line ends shown as plain lines):"
tr -d '\r' < CONTROL.ALT
