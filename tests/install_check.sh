#!/bin/sh
# `make install` with the default prefix and with another (a minus in it, as
# roff must escape): the manual page names the folders of the prefix it was
# installed with, and the sample packet it names is there. Installs
# BUILD_DIR under a temporary DESTDIR. Needs no root.
# Usage: install_check.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

command -v groff >/dev/null 2>&1 ||
  echo "skipped: the installed manual page as man shows it: groff is not installed (groff-base)"
for prefix in /usr/local /opt/name-fit; do
  root=$work/root$(echo "$prefix" | tr / _)
  DESTDIR=$root cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "the install into $prefix failed"; }
  pages=$root$prefix/share/man/man1
  docs=$prefix/share/doc/namefit
  typed=$(printf '%s\n' "$docs" | sed 's/-/\\\\-/g')
  sed "s|/usr/share/doc/namefit|$typed|g" "$source_dir/doc/namefit.1" >"$work/expected.1"
  zcat "$pages/namefit.1.gz" | cmp -s - "$work/expected.1" ||
    fail "$prefix: the manual page is not doc/namefit.1 with $docs for its folder"
  [ "$(readlink "$pages/namefit-real.1.gz")" = namefit.1.gz ] || fail "$prefix: namefit-real.1.gz is no link to it"
  for sample in CONTROL.DAT CONFS.LST; do
    [ -f "$root$docs/examples/$sample" ] || fail "$prefix: the page names $docs/examples, which lacks $sample"
  done
  if command -v groff >/dev/null 2>&1; then
    zcat "$pages/namefit.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null >"$work/shown.txt"
    for shown in "       $docs/examples/" "cp $docs/examples/* . && namefit CONFS.LST"; do
      grep -qF -- "$shown" "$work/shown.txt" || fail "$prefix: man does not show: $shown"
    done
  fi
done
