#!/usr/bin/env bash
# The DOS programs' instructions on a 2,000-line echo list (100 KB) and a
# packet of 2,000 conferences, counted rather than timed: each program runs in
# real mode under kvm_dos --count-run, which counts every instruction of the
# run, a repetition of a string instruction as one (as dosbox counts its
# cycles: at its default 3,000 cycles a millisecond, 3 M instructions take a
# second). The names sit at random places in the list, or all on its first
# line; CONTROL.ALT and the console must be namefit-real's.
#
# Usage (after make bench): bench/dos_instructions.sh [BENCH_BUILD]
set -u
build=$(realpath "${1:-build-bench}")
kvm="$build/bench/kvm_dos"
if [ ! -x "$kvm" ] || [ ! -f "$build/dos/NAMEFIT.COM" ]; then
  echo "skipped: the DOS programs' instructions: no kvm_dos or no DOS programs in $build"
  exit 0
fi
if ! [ -r /dev/kvm ] || ! [ -w /dev/kvm ]; then
  echo "skipped: the DOS programs' instructions: /dev/kvm cannot be used"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/namefit_floors" --dos-cases "$work" || exit 1

bytesOf() { stat -c %s "$@" | awk '{ total += $1 } END { print total }'; }
grouped() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
calc() { awk "BEGIN { print $1 }"; }
verdict() { [ "$(calc "($1) ? 1 : 0")" = 1 ] && echo yes || echo NO; }

declare -A counted
failed=0
echo
echo "The DOS programs on 2,000 conferences over a 2,000-line list (instructions of the whole run, I/O included):"
echo
echo "| program | names | instructions | bytes read and written | per byte | per conference |"
echo "|---|---|---:|---:|---:|---:|"
for program in NAMEFIT NAMEFITX; do
  options=()
  [ $program = NAMEFITX ] && options=(--xms)
  for names in random first; do
    dir="$work/$names"
    (cd "$dir" && "$build/namefit-real" CONFS.LST > expected.txt && mv CONTROL.ALT expected.alt)
    count=$(cd "$dir" && "$kvm" "${options[@]}" --count-run "$build/dos/$program.COM" CONFS.LST 2>&1 > console.txt |
      sed -n 's/^run: \([0-9]*\) instructions$/\1/p')
    if [ -z "$count" ] || ! cmp -s "$dir/CONTROL.ALT" "$dir/expected.alt" ||
      ! cmp -s "$dir/console.txt" "$dir/expected.txt"; then
      echo "| $program.COM | $names | the run failed or its files differ from namefit-real's | | | |"
      failed=1
      continue
    fi
    counted[$program-$names]=$count
    bytes=$(bytesOf "$dir/CONFS.LST" "$dir/CONTROL.DAT" "$dir/CONTROL.ALT" "$dir/console.txt")
    printf '| %s.COM | %s | %s | %s | %.1f | %.0f |\n' $program \
      "$([ $names = first ] && echo 'all on line 1' || echo 'at random places')" \
      "$(grouped "$count")" "$(grouped "$bytes")" "$(calc "$count / $bytes")" \
      "$(calc "$count / 2000")"
  done
done
echo
echo "| program | at most 3 M instructions | at most 12 a byte | at random places within 1.25x of all on line 1 |"
echo "|---|---|---|---|"
for program in NAMEFIT NAMEFITX; do
  random=${counted[$program-random]:-} first=${counted[$program-first]:-}
  [ -n "$random" ] && [ -n "$first" ] || continue
  bytes=$(cd "$work/random" && bytesOf CONFS.LST CONTROL.DAT CONTROL.ALT console.txt)
  printf '| %s.COM | %.2f M: %s | %.1f: %s | %.2fx: %s |\n' $program "$(calc "$random / 1000000")" \
    "$(verdict "$random <= 3000000")" "$(calc "$random / $bytes")" "$(verdict "$random <= 12 * $bytes")" \
    "$(calc "$random / $first")" "$(verdict "$random <= 1.25 * $first")"
done
exit $failed
