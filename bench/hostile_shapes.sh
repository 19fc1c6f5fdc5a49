#!/usr/bin/env bash
# The name index on lists and packets made to defeat a lookup, each beside its
# benign twin (bench/hostile_shapes.cpp), for every program this build has:
# namefit and namefit-real in cpu time, namefit.exe under wine in cpu time
# by perf (its process is not one wine waits for) less an empty run's,
# NAMEFIT.COM and NAMEFITX.COM in dosbox at its default
# (core normal, fixed 3,000 cycles; XMS there) by its own clock, an empty
# run taken off (bench/dosbox_time.sh); then what each case's index takes,
# and from where.
#
# Usage (after make bench): bench/hostile_shapes.sh [BENCH_BUILD [ROUNDS [PROGRAMS...]]]
#   PROGRAMS: namefit namefit-real namefit.exe NAMEFIT.COM NAMEFITX.COM (all unless given)
#   The programs are BENCH_BUILD's; namefit.exe, which the bench build does not
#   make, the plain build's beside it (build/windows), or NAMEFIT_EXE.
set -u
here=$(dirname "$(realpath "$0")")

build=$(realpath "${1:-build-bench}")
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(namefit namefit-real namefit.exe NAMEFIT.COM NAMEFITX.COM)
tool=$build/bench/namefit_hostile
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$tool" --cases "$scratch/linux" linux || exit 1
"$tool" --cases "$scratch/real" real || exit 1

wanted() { local p; for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
failed=0
for program in namefit namefit-real; do
  wanted $program || continue
  echo
  echo "$program, cpu time, median of $rounds alternate rounds:"
  echo
  cases=$scratch/linux
  [ $program = namefit-real ] && cases=$scratch/real
  "$tool" --time "$rounds" "$cases" "$build/$program" CONFS.LST || failed=1
done

if wanted namefit.exe; then
  echo
  exe=${NAMEFIT_EXE:-$(dirname "$build")/build/windows/namefit.exe}
  if [ ! -f "$exe" ] || ! command -v wine > /dev/null || ! command -v perf > /dev/null; then
    echo "skipped: namefit.exe under wine: no $exe, no wine or no perf (the package linux-perf)"
  else
    cases=$scratch/linux
    (
      work=$scratch/wine  # the session's scratch folder
      # shellcheck source=../tests/windows/wine_session.sh
      . "$here/../tests/windows/wine_session.sh"
      trap stop_wine_session EXIT
      start_wine_session "$work/prefix" > /dev/null
      echo "namefit.exe under wine, cpu time less an empty run's, median of $rounds alternate rounds:"
      echo
      "$tool" --time "$rounds" "$cases" --perf-less-empty perf stat -x, -e task-clock -o '{}/perf.txt' -- \
        wine "$exe" CONFS.LST
    ) || failed=1
  fi
fi

if wanted NAMEFIT.COM || wanted NAMEFITX.COM; then
  if ! command -v dosbox > /dev/null || [ ! -f "$build/dos/NAMEFIT.COM" ]; then
    echo "skipped: the DOS programs in dosbox: no dosbox or no DOS programs in $build"
  else
    "$tool" --cases "$scratch/dos" dos || exit 1
    for program in NAMEFIT.COM NAMEFITX.COM; do
      wanted $program || continue
      echo
      echo "$program in dosbox (core normal, 3,000 cycles) by its clock, an empty run taken off, median of $rounds:"
      echo
      ROUNDS=$rounds "$tool" --time 1 "$scratch/dos" --printed "$here/dosbox_time.sh" "$build/dos/$program" \
        '{}/CONFS.LST' '{}/CONTROL.DAT' '{}' || failed=1
    done
  fi
fi

echo
echo "What each case's index takes (namefit; the DOS programs' from the same core):"
echo
"$tool" --index "$scratch/linux"
exit $failed
