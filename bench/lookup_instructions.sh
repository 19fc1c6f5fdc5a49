#!/usr/bin/env bash
# The instructions a lookup spends, on each shape of list of make bench's
# table, counted rather than timed:
# - the scan alone, per line visited: namefit-scan under valgrind's callgrind,
#   the full 64,081 lines, four names that match nothing against four that
#   match the first line;
# - a whole conference through the index (its lines read and written, and the
#   lookup): namefit under callgrind, eight names that match nothing against
#   four (the table of their length built in both runs);
# - the same in NAMEFIT.COM (the one core of both DOS programs) under kvm_dos
#   --count-run, eight names against four, over the first 2,000 lines (where
#   real mode has room for the index beside them); and what the first name
#   costs beyond a conference, as it makes its length's table:
#   one name against none.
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

kvm() { # NAMES...: the instructions of a whole run of NAMEFIT.COM over dos/CONFS.LST
  packet "$@" > dos/CONTROL.DAT
  (cd dos && "$bench/bench/kvm_dos" --count-run "$bench/dos/NAMEFIT.COM" CONFS.LST 2>&1 > /dev/null |
    sed -n 's/^run: \([0-9]*\) instructions$/\1/p')
}

callgrind() { # PROGRAM NAMES...: the instructions of a whole run
  local program=$1
  shift
  packet "$@" > COUNT.DAT
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" CONFS.LST COUNT.DAT COUNT.ALT 2>&1 > /dev/null |
    sed -n 's/.*Collected : //p'
}

echo "| shape | x86-64 scan, per line | x86-64, per conference | DOS, per conference | DOS, the first name's table |"
echo "|---|---|---|---|---|"
have_valgrind=yes have_kvm=yes
command -v valgrind > /dev/null || have_valgrind=no
[ -f "$bench/dos/NAMEFIT.COM" ] && [ -x "$bench/bench/kvm_dos" ] || have_kvm=no
for shape in spread shared-prefix long-prefix mixed-prefix; do
  cd "$work/$shape" || exit 1
  miss=$(missOf "$shape") first=$(head -1 CONFS.LST | cut -c1-8)
  scan="no valgrind" index="no valgrind" dos="no kvm_dos" build=""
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
    none=$(kvm) one=$(kvm "$miss")
    four=$(kvm "$miss" "$miss" "$miss" "$miss")
    eight=$(kvm "$miss" "$miss" "$miss" "$miss" "$miss" "$miss" "$miss" "$miss")
    if [ -n "$none" ] && [ -n "$one" ] && [ -n "$four" ] && [ -n "$eight" ]; then
      dos=$(((eight - four) / 4)) build=$((one - none - dos))
    else
      dos="kvm_dos failed" build=""
    fi
  fi
  echo "| $shape ($miss) | $scan | $index | $dos | $build |"
done
