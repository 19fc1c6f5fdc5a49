#!/usr/bin/env bash
# The Windows programs are the same bytes whoever builds them, wherever: a
# second build of the same tree, in another folder, gives namefit.exe and
# namefit-real.exe byte for byte as WINDOWS_DIR holds them (no time stamp in
# the header, none in the resources, no build folder's name inside).
#
# Usage: reproducible_check.sh SOURCE_DIR WINDOWS_DIR TRIPLE
set -u
source_dir=$(realpath "$1") windows_dir=$(realpath "$2") triple=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build=$work/another/build-folder
if ! { cmake -S "$source_dir" -B "$build" -G 'Unix Makefiles' -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/platform/windows/mingw.cmake" -DNAMEFIT_MINGW_TRIPLE="$triple" &&
  cmake --build "$build" --target namefit namefit-real -- -j 2; } > "$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi
failed=0
for program in namefit namefit-real; do
  if cmp "$windows_dir/$program.exe" "$build/$program.exe"; then
    echo "$program.exe ($triple): the same $(stat -c %s "$build/$program.exe") bytes from a second build"
  else
    failed=1
  fi
done
exit $failed
