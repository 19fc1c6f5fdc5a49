#!/bin/sh
# The Debian package as a user gets it: built by CPack from BUILD_DIR, unpacked
# into a temporary root, its namefit run on the sample packet.
# Usage: package_check.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
source_dir=$1
build_dir=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb="$work/out/namefit_${version}_amd64.deb"
[ -f "$deb" ] || { echo "no $deb; CPack made: $(ls "$work/out")"; exit 1; }

fail() { echo "$*"; exit 1; }
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
dpkg-deb -f "$deb" Description | grep -q 'Packview 2' || fail "no description"

dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/namefit usr/bin/namefit-real usr/share/man/man1/namefit.1 usr/share/doc/namefit/README.md \
         usr/share/doc/namefit/examples/CONFS.LST usr/share/doc/namefit/examples/CONTROL.DAT; do
  [ -e "$work/root/$f" ] || fail "the package lacks /$f"
done

# The programs are linked statically where the toolchain can; a dynamic one
# must bring its computed dependency on the C library.
if readelf -d "$work/root/usr/bin/namefit" | grep -q NEEDED; then
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no computed dependency on libc6: $(dpkg-deb -f "$deb" Depends)"
fi

mkdir "$work/run"
cp "$work/root/usr/share/doc/namefit/examples/CONFS.LST" "$work/root/usr/share/doc/namefit/examples/CONTROL.DAT" "$work/run"
(cd "$work/run" && "$work/root/usr/bin/namefit" CONFS.LST >console.txt) || fail "namefit ended with status $?"
cmp "$work/run/CONTROL.ALT" "$source_dir/tests/sample_CONTROL.ALT" || fail "CONTROL.ALT differs from the expected bytes"
