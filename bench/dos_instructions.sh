#!/usr/bin/env bash
# The DOS programs on a 2,000-line echo list (100 KB) and a packet of 2,000
# conferences whose names are the tags of lines at random places in the
# list, or all its first line's; the console redirected to a file, or on the
# screen (a device: each progress dot a DOS call of its own):
# - in dosbox at its real-mode default, by its own clock (bench/dosbox_time.sh),
#   in seconds and in its cycles (3,000 a millisecond);
# - in real mode under kvm_dos --count-run: its model of the cycles dosbox
#   charges, which predicts dosbox's time, and the instructions;
# - the name index's part of the model's cycles (bench/dos_profile.sh).
# CONTROL.ALT and the console must be namefit-real's on both machines.
#
# Usage (after make bench): bench/dos_instructions.sh [BENCH_BUILD]
set -u
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build-bench}")
kvm="$build/bench/kvm_dos"
if [ ! -x "$kvm" ] || [ ! -f "$build/dos/NAMEFIT.COM" ]; then
  echo "skipped: the DOS programs' figures: no kvm_dos or no DOS programs in $build"
  exit 0
fi
if ! [ -r /dev/kvm ] || ! [ -w /dev/kvm ]; then
  echo "skipped: the DOS programs' figures: /dev/kvm cannot be used"
  exit 0
fi
have_dosbox=yes
command -v dosbox > /dev/null 2>&1 || {
  have_dosbox=no
  echo "skipped: the DOS programs in dosbox: no dosbox (the package dosbox); kvm_dos's model stands for it"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/namefit_floors" --dos-cases "$work" || exit 1

grouped() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
calc() { awk "BEGIN { print $1 }"; }
verdict() { [ "$(calc "($1) ? 1 : 0")" = 1 ] && echo yes || echo NO; }
field() { sed -n "s/^run: \\([0-9]*\\) $1\$/\\1/p" "$2"; }

declare -A seconds model
failed=0
echo
echo "The DOS programs on 2,000 conferences over a 2,000-line list, the whole run:"
echo
echo "| program | names | console | dosbox | its cycles | kvm_dos's model of them | model / dosbox | instructions | the name index's cycles |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|"
for program in NAMEFIT NAMEFITX; do
  options=()
  [ $program = NAMEFITX ] && options=(--xms)
  for names in random first; do
    dir="$work/$names"
    (cd "$dir" && "$build/namefit-real" CONFS.LST > expected.txt && mv CONTROL.ALT expected.alt)
    for console in file screen; do
      out=$work/$program-$names-$console
      mkdir -p "$out"
      console_file=$out/console.txt
      [ $console = screen ] && console_file=/dev/null # a character device, as the screen
      (cd "$dir" && "$kvm" "${options[@]}" --count-run "$build/dos/$program.COM" CONFS.LST 2> "$out/run.txt" \
        > "$console_file" && mv CONTROL.ALT "$out/kvm.alt")
      cycles=$(field "dosbox cycles" "$out/run.txt") count=$(field instructions "$out/run.txt")
      good=yes
      [ -n "$cycles" ] && cmp -s "$out/kvm.alt" "$dir/expected.alt" || good=no
      [ $console = screen ] || cmp -s "$out/console.txt" "$dir/expected.txt" || good=no
      time="-" measured="-" ratio="-"
      if [ $good = yes ] && [ $have_dosbox = yes ]; then
        if time=$(CONSOLE=$console bash "$here/dosbox_time.sh" "$build/dos/$program.COM" "$dir/CONFS.LST" \
          "$dir/CONTROL.DAT" "$out/dosbox") && cmp -s "$out/dosbox/CONTROL.ALT" "$dir/expected.alt" &&
          { [ $console = screen ] || cmp -s "$out/dosbox/CONSOLE.TXT" "$dir/expected.txt"; } &&
          [ "$(cat "$out/dosbox/STATUS.TXT")" = 0 ]; then
          measured=$(calc "int($time * 3000000 + 0.5)")
          ratio=$(printf '%.3f' "$(calc "$cycles / $measured")")
          seconds[$program-$names-$console]=$time
          time="$time s" measured=$(grouped "$measured")
        else
          good=no
        fi
      fi
      label="$([ $names = first ] && echo 'all on line 1' || echo 'at random places')"
      if [ $good = no ]; then
        echo "| $program.COM | $label | $console | the run failed or its files differ from namefit-real's | | | | | |"
        failed=1
        continue
      fi
      model[$program-$names-$console]=$cycles
      index="-"
      if [ $console = file ]; then
        index=$(DOS_PROFILE_SHARE=converter/name_index.cpp bash "$here/dos_profile.sh" "$kvm" \
          "$build/dos/$program.COM" "$dir/CONFS.LST" "$dir/CONTROL.DAT")
        index="$(grouped "$index") ($(calc "int(100 * $index / $cycles + 0.5)")%)"
      fi
      echo "| $program.COM | $label | $console | $time | $measured | $(grouped "$cycles") | $ratio |" \
        "$(grouped "$count") | $index |"
    done
  done
done

# The goals, by dosbox's clock where there is dosbox, else by the model.
echo
echo "| program | at random places, the console to a file: at most 0.8 s | within 1.15x of all on line 1 |"
echo "|---|---|---|"
for program in NAMEFIT NAMEFITX; do
  random=${seconds[$program-random-file]:-} first=${seconds[$program-first-file]:-} by=""
  if [ -z "$random" ] || [ -z "$first" ]; then
    random=${model[$program-random-file]:-} first=${model[$program-first-file]:-} by=" (the model)"
    [ -n "$random" ] && [ -n "$first" ] || continue
    random=$(calc "$random / 3000000") first=$(calc "$first / 3000000")
  fi
  printf '| %s.COM | %.3f s%s: %s | %.3fx: %s |\n' $program "$random" "$by" "$(verdict "$random <= 0.8")" \
    "$(calc "$random / $first")" "$(verdict "$random <= 1.15 * $first")"
done
exit $failed
