#!/usr/bin/env bash
# What --check costs beside a run of the same files, on the shapes that make
# it work hardest (bench/check_cost.cpp makes them, times the pairs and
# checks each report's last line and status): namefit on lists of 64,081
# lines, namefit-real on the DOS programs' 2,000, both in cpu time;
# NAMEFIT.COM on the same 2,000 under kvm_dos --count-run (its model of the
# cycles dosbox charges, which load does not move) and in dosbox at its
# default (core normal, fixed 3,000 cycles) by its own clock, an empty run
# taken off (bench/dosbox_time.sh).
#
# Usage (after make bench): bench/check_cost.sh [BENCH_BUILD [ROUNDS [PROGRAMS...]]]
#   PROGRAMS: namefit namefit-real NAMEFIT.COM (all unless given)
set -u
here=$(dirname "$(realpath "$0")")

build=$(realpath "${1:-build-bench}")
rounds=${2:-11}
shift $(($# < 2 ? $# : 2))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(namefit namefit-real NAMEFIT.COM)
tool=$build/bench/namefit_check_cost
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$tool" --cases "$scratch/linux" linux || exit 1
"$tool" --cases "$scratch/dos" dos || exit 1

wanted() { local p; for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
failed=0
for program in namefit namefit-real; do
  wanted $program || continue
  cases=$scratch/linux
  [ $program = namefit-real ] && cases=$scratch/dos
  echo
  echo "$program --check beside $program, cpu time, median of $rounds alternate pairs:"
  echo
  "$tool" --time "$rounds" "$cases" --check "$build/$program" '{check}' CONFS.LST || failed=1
done

wanted NAMEFIT.COM || exit $failed
com=$build/dos/NAMEFIT.COM
kvm=$build/bench/kvm_dos
if [ ! -f "$com" ] || [ ! -x "$kvm" ] || ! [ -r /dev/kvm ] || ! [ -w /dev/kvm ]; then
  echo "skipped: NAMEFIT.COM under kvm_dos: no DOS programs or no kvm_dos in $build, or /dev/kvm cannot be used"
else
  echo
  echo "NAMEFIT /C beside NAMEFIT under kvm_dos --count-run, its model of dosbox's cycles:"
  echo
  echo "| case | check | run | check / run (goal: at most 1x) | met | right |"
  echo "|---|---:|---:|---:|---|---|"
  cycles() { sed -n 's/^run: \([0-9]*\) dosbox cycles$/\1/p' "$1"; }
  for dir in "$scratch"/dos/*/; do
    (cd "$dir" && "$kvm" --count-run "$com" /C CONFS.LST > check.txt 2> check.run; echo $? > check.status)
    (cd "$dir" && "$kvm" --count-run "$com" CONFS.LST > run.txt 2> run.run; echo $? > run.status)
    check=$(cycles "$dir/check.run") run=$(cycles "$dir/run.run")
    right=NO
    [ "$(cat "$dir/check.status")" = 250 ] && [ "$(cat "$dir/run.status")" = 0 ] &&
      [ "$(tr -d '\r' < "$dir/check.txt" | tail -n 1)" = "$(cat "$dir/LAST")" ] && right=yes
    [ $right = yes ] || failed=1
    awk -v what="$(cat "$dir/WHAT")" -v check="${check:-0}" -v run="${run:-1}" -v right=$right 'BEGIN {
      ratio = check / run
      printf "| %s | %d | %d | %.2fx | %s | %s |\n", what, check, run, ratio, ratio <= 1 ? "yes" : "NO", right }'
  done
fi

if ! command -v dosbox > /dev/null || [ ! -f "$com" ]; then
  echo "skipped: NAMEFIT.COM in dosbox: no dosbox or no DOS programs in $build"
else
  echo
  echo "NAMEFIT /C beside NAMEFIT in dosbox (core normal, 3,000 cycles) by its clock, an empty run taken off, median of 3:"
  echo
  ROUNDS=3 "$tool" --time 1 "$scratch/dos" /C --printed "$here/dosbox_time.sh" "$com" \
    '{}/CONFS.LST' '{}/CONTROL.DAT' '{}' '{check}' || failed=1
fi
exit $failed
