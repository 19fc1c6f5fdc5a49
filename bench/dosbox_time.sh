#!/usr/bin/env bash
# How long a DOS program takes in dosbox at its real-mode default ([cpu]
# core=normal, cycles=fixed 3000; [dos] as it comes: XMS, EMS and UMBs on), by
# dosbox's own clock: CLOCK.COM (bench/dos_clock.S) reads the emulated timer
# before and after the run, so the figure is the emulated machine's time,
# which the host's load does not move (a loaded host only makes dosbox fall
# behind the wall clock). An empty program's run between two readings is
# taken off: what the shell and the readings cost. Each is run ROUNDS times
# (default 3) in one session, each round from the same files; the median is
# printed, in seconds, as the one line on standard output.
#
# Usage: bench/dosbox_time.sh PROGRAM.COM LIST CONTROL.DAT [KEEP [OPTION]]
# The program runs as `PROGRAM.COM CONFS.LST` (with OPTION, such as /C, before
# CONFS.LST) beside CONTROL.DAT, its console
# redirected to a file (CONSOLE=screen: on dosbox's screen, where each
# progress dot is a DOS call of its own). KEEP, a folder, gets from one more
# run after the rounds, untimed, its CONTROL.ALT, its console as CONSOLE.TXT
# (not from the screen) and its exit status as STATUS.TXT, for the caller to
# compare. Without dosbox it
# prints one "skipped: " line and exits 77.
set -u
if [ $# -lt 3 ] || [ $# -gt 5 ]; then
  echo "usage: $0 PROGRAM.COM LIST CONTROL.DAT [KEEP [OPTION]]" >&2
  exit 2
fi
program=$(realpath -e "$1") list=$(realpath -e "$2") control=$(realpath -e "$3") || exit 2
keep=${4:-}
option=${5:+$5 }
rounds=${ROUNDS:-3}
console="> \\OUT\\CONSOLE.TXT"
[ "${CONSOLE:-file}" = screen ] && console=""
here=$(dirname "$(realpath "$0")")
# shellcheck source=dosbox_session.sh
source "$here/dosbox_session.sh"
require_dosbox "dosbox's own time"
dosbox_scratch
mkdir -p "$drive/CASE"
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
cp "$program" "$drive/$name"
dos_tool "$here/dos_clock.S" "$drive/CLOCK.COM" || exit 1
printf '\xB8\x00\x4C\xCD\x21' > "$drive/EMPTY.COM" # mov ax, 4C00h; int 21h
cp "$list" "$drive/FILES.LST"
cp "$control" "$drive/FILES.DAT"

# The status through an IF ERRORLEVEL ladder: dosbox does not expand %ERRORLEVEL%.
{
  echo "@ECHO OFF"
  for n in $(seq 255 -1 1); do echo "IF ERRORLEVEL $n GOTO E$n"; done
  echo "ECHO 0 >%1"
  echo "GOTO END"
  for n in $(seq 255 -1 1); do printf ':E%s\nECHO %s >%%1\nGOTO END\n' "$n" "$n"; done
  echo ":END"
} | sed 's/$/\r/' > "$drive/STATUS.BAT"
# Each round: the files as given, then the empty run and the program, each
# between two readings; the reading after the program sets ERRORLEVEL of
# its own, hence KEEP's run.
fresh_files() {
  echo "COPY \\FILES.LST CONFS.LST > NUL"
  echo "COPY \\FILES.DAT CONTROL.DAT > NUL"
  echo "IF EXIST CONTROL.ALT DEL CONTROL.ALT"
}
{
  echo "@ECHO OFF"
  echo "CD \\CASE"
  for ((round = 1; round <= rounds; round++)); do
    fresh_files
    echo "\\CLOCK.COM > \\OUT\\E$round.A"
    echo "\\EMPTY.COM CONFS.LST > \\OUT\\CONSOLE.TXT"
    echo "\\CLOCK.COM > \\OUT\\E$round.B"
    echo "\\CLOCK.COM > \\OUT\\P$round.A"
    echo "\\$name ${option}CONFS.LST $console"
    echo "\\CLOCK.COM > \\OUT\\P$round.B"
  done
  if [ -n "$keep" ]; then
    fresh_files
    echo "\\$name ${option}CONFS.LST $console"
    echo "CALL \\STATUS.BAT \\OUT\\STATUS.TXT"
  fi
  echo "CD \\"
} | sed 's/$/\r/' > "$drive/RUN.BAT"
dosbox_session "$drive" RUN.BAT $((90 + 30 * rounds)) || exit 1

empty=() run=()
for ((round = 1; round <= rounds; round++)); do
  if ! e=$(elapsed_counts "$drive/OUT/E$round.A" "$drive/OUT/E$round.B") ||
    ! p=$(elapsed_counts "$drive/OUT/P$round.A" "$drive/OUT/P$round.B"); then
    echo "dosbox_time: round $round left no readings" >&2
    exit 1
  fi
  empty+=("$e") run+=("$p")
done
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  rm -f "$keep/CONSOLE.TXT"
  [ -n "$console" ] && cp "$drive/OUT/CONSOLE.TXT" "$keep/CONSOLE.TXT"
  tr -d '\r ' < "$drive/OUT/STATUS.TXT" > "$keep/STATUS.TXT"
  rm -f "$keep/CONTROL.ALT"
  [ -f "$drive/CASE/CONTROL.ALT" ] && cp "$drive/CASE/CONTROL.ALT" "$keep/CONTROL.ALT"
fi
e=$(printf '%s\n' "${empty[@]}" | median) p=$(printf '%s\n' "${run[@]}" | median)
seconds_of $((p - e))
