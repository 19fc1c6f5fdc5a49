#!/usr/bin/env bash
# The instructions a lookup spends per line visited, on each shape of list of
# make bench's scan, counted rather than timed: a name that matches nothing
# against one that matches the first line.
# - namefit under valgrind's callgrind, the full 64,081 lines, 4 lookups each;
# - NAMEFIT.COM (the DOS programs' one core) under kvm_dos --count-calls, each
#   call of findDescription counted, on the first 4,000 lines (what real mode
#   holds of them).
#
# Usage (after make and make bench): bench/lookup_instructions.sh [PLAIN_BUILD [BENCH_BUILD]]
set -u
plain=$(realpath "${1:-build}") bench=$(realpath "${2:-build-bench}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench/bench/namefit_floors" --cases "$work" || exit 1

header() { printf 'A%s\r\n' 1 2 3 4 5 6 7 8 9 10; printf '%s\r\n' "$1"; }
missOf() { # SHAPE: a name that matches no line but shares what the shape's lines share
  case $1 in
    spread) sed -n '12,$p' CONTROL.DAT | tr -d '\r' | grep -m1 '^.9' ;;
    shared-prefix) echo C0064081 ;;
    *) echo ZONE1_NET70000 ;;
  esac
}

callgrind() { # NAMES...: the instructions of a whole run
  { header $(($# - 1)); for ((i = 1; i <= $#; i++)); do printf '%s\r\n' $((i - 1)) "${!i}"; done; printf 'HELLO\r\n'; } > COUNT.DAT
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$plain/namefit" CONFS.LST COUNT.DAT COUNT.ALT 2>&1 > /dev/null |
    sed -n 's/.*Collected : //p'
}

echo "| shape | x86-64, per line | DOS, per line |"
echo "|---|---|---|"
have_valgrind=yes have_kvm=yes
command -v valgrind > /dev/null || have_valgrind=no
entry=$(nm "$plain/dos/NAMEFIT.elf" 2> /dev/null | awk '/findDescription/ { print $1 }')
[ -n "$entry" ] && [ -x "$plain/tests/kvm_dos" ] || have_kvm=no
for shape in spread shared-prefix long-prefix mixed-prefix; do
  cd "$work/scan-$shape" || exit 1
  miss=$(missOf "$shape") first=$(head -1 CONFS.LST | cut -c1-8)
  posix="no valgrind" dos="no kvm_dos"
  if [ $have_valgrind = yes ]; then
    misses=$(callgrind "$miss" "$miss" "$miss" "$miss") hits=$(callgrind "$first" "$first" "$first" "$first")
    posix=$(echo "scale=1; ($misses - $hits) / (4 * 64080)" | bc)
  fi
  if [ $have_kvm = yes ]; then
    mkdir -p dos && head -4000 CONFS.LST > dos/CONFS.LST
    { header 1; printf '%s\r\n' 0 "$miss" 1 "$first" HELLO; } > dos/CONTROL.DAT
    calls=$(cd dos && "$plain/tests/kvm_dos" --count-calls "$entry" "$plain/dos/NAMEFIT.COM" CONFS.LST 2>&1 > /dev/null |
      awk '/^call:/ { print $2 }' | tr '\n' ' ')
    read -r missCall hitCall <<< "$calls"
    [ -n "${hitCall:-}" ] && dos=$(echo "scale=1; ($missCall - $hitCall) / 3999" | bc) || dos="kvm_dos failed"
  fi
  echo "| $shape ($miss) | $posix | $dos |"
done
