#!/usr/bin/env bash
# The instructions a lookup spends, on each shape of list of make bench's
# table, counted rather than timed:
# - the scan alone, per line visited: namefit-scan under valgrind's callgrind,
#   the full 64,081 lines, four names that match nothing against four that
#   match the first line;
# - a whole conference through the index (its lines read and written, and the
#   lookup): namefit under callgrind, eight names that match nothing against
#   four (the table of their length built in both runs);
# - the DOS programs' index (NAMEFIT.COM, the one core of both), per lookup and
#   for the first one, which makes the keys and the table: kvm_dos
#   --count-calls on lookUpInIndex, over the first 2,000 lines (where real
#   mode has room for the index beside them).
#
# Usage (after make bench): bench/lookup_instructions.sh [BENCH_BUILD]
set -u
bench=$(realpath "${1:-build-bench}")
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

packet() { # NAMES...: a CONTROL.DAT of these conferences
  header $(($# - 1))
  for ((i = 1; i <= $#; i++)); do printf '%s\r\n' $((i - 1)) "${!i}"; done
  printf 'HELLO\r\n'
}

callgrind() { # PROGRAM NAMES...: the instructions of a whole run
  local program=$1
  shift
  packet "$@" > COUNT.DAT
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" CONFS.LST COUNT.DAT COUNT.ALT 2>&1 > /dev/null |
    sed -n 's/.*Collected : //p'
}

echo "| shape | x86-64 scan, per line | x86-64, per conference | DOS index, per lookup | DOS, first lookup |"
echo "|---|---|---|---|---|"
have_valgrind=yes have_kvm=yes
command -v valgrind > /dev/null || have_valgrind=no
entry=$(nm "$bench/dos/NAMEFIT.elf" 2> /dev/null | awk '/lookUpInIndex/ { print $1 }')
[ -n "$entry" ] && [ -x "$bench/bench/kvm_dos" ] || have_kvm=no
for shape in spread shared-prefix long-prefix mixed-prefix; do
  cd "$work/$shape" || exit 1
  miss=$(missOf "$shape") first=$(head -1 CONFS.LST | cut -c1-8)
  scan="no valgrind" index="no valgrind" dos="no kvm_dos" build="no kvm_dos"
  if [ $have_valgrind = yes ]; then
    misses=$(callgrind "$bench/bench/namefit-scan" "$miss" "$miss" "$miss" "$miss")
    hits=$(callgrind "$bench/bench/namefit-scan" "$first" "$first" "$first" "$first")
    scan=$(echo "scale=1; ($misses - $hits) / (4 * 64080)" | bc)
    eight=$(callgrind "$bench/namefit" "$miss" "$miss" "$miss" "$miss" "$miss" "$miss" "$miss" "$miss")
    four=$(callgrind "$bench/namefit" "$miss" "$miss" "$miss" "$miss")
    index=$(echo "scale=1; ($eight - $four) / 4" | bc)
  fi
  if [ $have_kvm = yes ]; then
    mkdir -p dos && head -2000 CONFS.LST > dos/CONFS.LST
    packet "$miss" "$first" "$miss" > dos/CONTROL.DAT
    calls=$(cd dos && "$bench/bench/kvm_dos" --count-calls "$entry" "$bench/dos/NAMEFIT.COM" CONFS.LST 2>&1 > /dev/null |
      awk '/^call:/ { print $2 }' | tr '\n' ' ')
    read -r firstCall _ lastCall <<< "$calls"
    if [ -n "${lastCall:-}" ]; then
      dos=$lastCall build=$firstCall
    else
      dos="kvm_dos failed" build=""
    fi
  fi
  echo "| $shape ($miss) | $scan | $index | $dos | $build |"
done
