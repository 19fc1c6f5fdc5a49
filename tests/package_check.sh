#!/bin/sh
# The Debian package as a user gets it: built by CPack from BUILD_DIR, judged
# by lintian (no error, no warning), unpacked into a temporary root, its
# namefit run on the sample packet. Needs no root.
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
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no computed dependency on libc6: $(dpkg-deb -f "$deb" Depends)"

# Debian's own judge. Its information tags are printed and pass; lintian warns
# on stderr when run as root, which says nothing of the package.
if command -v lintian >/dev/null 2>&1; then
  status=0
  lintian --fail-on error,warning --info --pedantic "$deb" >"$work/lintian.txt" 2>&1 || status=$?
  grep -v '^running with root privileges is not recommended!$' "$work/lintian.txt" || true
  [ $status = 0 ] && ! grep -q '^[EW]: ' "$work/lintian.txt" ||
    fail "lintian: errors or warnings, or it failed (status $status)"
else
  echo "skipped: lintian's judgement of the package: the Debian package lintian is not installed"
fi

dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/namefit usr/bin/namefit-real usr/share/man/man1/namefit.1.gz usr/share/doc/namefit/README.md \
         usr/share/doc/namefit/copyright usr/share/doc/namefit/changelog.gz \
         usr/share/doc/namefit/examples/CONFS.LST usr/share/doc/namefit/examples/CONTROL.DAT; do
  [ -e "$work/root/$f" ] || fail "the package lacks /$f"
done
# Every link of the README and of the pages it links to finds its page there.
docs=$work/root/usr/share/doc/namefit
for page in "$docs"/*.md; do
  for link in $(grep -o '](\([^)#:]*\)\(#[^)]*\)\?)' "$page" | sed 's/^](//; s/)$//; s/#.*//'); do
    [ -e "$(dirname "$page")/$link" ] || fail "${page#"$work"/root}: its link $link finds nothing"
  done
done
for page in dos.md windows.md developing.md; do [ -f "$docs/$page" ] || fail "the package lacks $page"; done
[ "$(readlink "$work/root/usr/share/man/man1/namefit-real.1.gz")" = namefit.1.gz ] ||
  fail "namefit-real.1.gz is not a link to namefit.1.gz"
zcat "$work/root/usr/share/man/man1/namefit.1.gz" | cmp -s - "$source_dir/doc/namefit.1" ||
  fail "the packaged manual page differs from doc/namefit.1"
# Its FILES and EXAMPLES name the package's folder of the sample packet.
zcat "$work/root/usr/share/man/man1/namefit.1.gz" | grep -q '^\.I /usr/share/doc/namefit/examples/$' ||
  fail "the packaged manual page does not name /usr/share/doc/namefit/examples/"
# The changelog's newest entry is the package's version: NEWS is up to date.
newest=$(zcat "$docs/changelog.gz" | head -n 1)
printf '%s\n' "$newest" | grep -q "^namefit ($version) " ||
  fail "the changelog (from NEWS) starts with $newest, not version $version"
for program in namefit namefit-real; do
  ! readelf -S "$work/root/usr/bin/$program" | grep -Eq '\.debug_|\.symtab|\.comment' ||
    fail "$program is not stripped"
  readelf -d "$work/root/usr/bin/$program" | grep -q 'NEEDED.*libc\.so' ||
    fail "$program is not linked against the C library"
done

mkdir "$work/run"
cp "$docs/examples/CONFS.LST" "$docs/examples/CONTROL.DAT" "$work/run"
(cd "$work/run" && "$work/root/usr/bin/namefit" CONFS.LST >console.txt) || fail "namefit ended with status $?"
cmp "$work/run/CONTROL.ALT" "$source_dir/tests/sample_CONTROL.ALT" ||
  fail "CONTROL.ALT differs from the expected bytes"
