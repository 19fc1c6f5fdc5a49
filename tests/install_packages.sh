#!/bin/sh
# The set-up of `make demo` and `make test`: installs the Debian packages of
# tests/packages.txt that PART needs (demo: its line; test: every line) and
# lacks, saying so in one line that names them: apt-get as root, through sudo
# otherwise. NAMEFIT_NO_INSTALL=1 turns it off; then every part whose tool is
# missing skips with its own line. apt's own output goes to BUILD/install.log.
# Usage: install_packages.sh demo|test BUILD
set -eu
part=$1
log=$2/install.log
here=$(cd "$(dirname "$0")" && pwd)

case $part in
  demo) wanted=$(sed -n 's/^demo: //p' "$here/packages.txt") ;;
  *) wanted=$(sed -n 's/^\(demo\|test\): //p' "$here/packages.txt") ;;
esac

command -v dpkg-query > /dev/null 2>&1 && command -v apt-get > /dev/null 2>&1 || {
  echo "Not installing what make $part needs: no apt-get here (tests/packages.txt lists the Debian packages)"
  exit 0
}

missing=""
for package in $wanted; do
  dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2> /dev/null | grep -q '^ii' || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

if [ "${NAMEFIT_NO_INSTALL:-}" = 1 ]; then
  echo "Not installing (NAMEFIT_NO_INSTALL=1):$missing; what needs them skips"
  exit 0
fi
if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo > /dev/null 2>&1 && { [ -t 0 ] || sudo -n true 2> /dev/null; }; then
  as_root=sudo
else
  echo "Cannot install what make $part needs:$missing (run as root, or with sudo); what needs them skips"
  exit 0
fi

echo "Installing what make $part needs:$missing (apt-get${as_root:+ through sudo}; its output in $log)"
mkdir -p "$(dirname "$log")"
{
  case "$missing" in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $as_root dpkg --add-architecture i386 ;;
  esac
  $as_root apt-get update -qq
} > "$log" 2>&1 || true
# All at once; where that fails (a package this release lacks), one by one,
# so that everything that can be had is.
install() { $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >> "$log" 2>&1; }
# shellcheck disable=SC2086 # one word a package
if ! install $missing; then
  failed=""
  for package in $missing; do install "$package" || failed="$failed $package"; done
  [ -z "$failed" ] || echo "Could not install:$failed (see $log); what needs them skips"
fi
