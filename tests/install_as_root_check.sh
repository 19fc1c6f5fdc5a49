#!/bin/sh
# `sudo make install` in a user's tree, in every order with that user's
# `make demo` and `make package` (README: demo, install, package): root
# leaves nothing in build/ that the user cannot overwrite, and each step
# works. On a copy of SOURCE_DIR owned by a user made for the test; needs
# root, useradd and setpriv, and skips without them.
# Usage: install_as_root_check.sh SOURCE_DIR
set -eu
source_dir=$1
for tool in useradd setpriv; do
  if [ "$(id -u)" != 0 ] || ! command -v $tool >/dev/null 2>&1; then
    echo "skipped: make install as root in a user's tree: it needs root, useradd (passwd) and setpriv"
    exit 77
  fi
done
work=$(mktemp -d)
user=nftmake$$
cleanup() { userdel "$user" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
# useradd refuses while another holds the lock on /etc/passwd: try again.
tries=0
until useradd -M -N -s /bin/false "$user" >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ $tries -lt 20 ] || { echo "useradd could not make $user"; exit 1; }
  sleep 0.1
done
fail() { echo "$*"; exit 1; }

chmod 755 "$work"
mkdir "$work/tree"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/tree" -xf -
chown -R "$user:$(id -gn "$user")" "$work/tree"
# The makes of the copy are not jobs of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL
as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups env HOME="$work" "$@"; }
step() {
  log=$work/step.log
  (cd "$work/tree" && "$@" JOBS=8 DESTDIR="$work/root") >"$log" 2>&1 || { tail -n 20 "$log"; fail "$* failed"; }
  left=$(find "$work/tree/build" ! -user "$user" | head -n 5)
  [ -z "$left" ] || fail "after $*, build/ holds what $user cannot overwrite: $left"
}

step make install  # on a tree not built yet
step as_user make demo
step as_user make package
step make install
step as_user make package
version=$(sed -n 's/^project(namefit VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -f "$work/tree/build/namefit_${version}_amd64.deb" ] || fail "make package made no .deb"
[ -x "$work/root/usr/local/bin/namefit" ] || fail "make install put no namefit into /usr/local/bin"
