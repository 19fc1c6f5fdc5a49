#!/usr/bin/env bash
# The Windows programs under wine against the POSIX programs on the same files,
# row by row (the table is wine_rows.sh, each row's expectation in it, judged
# by wine_judge.sh): console bytes (redirected), exit status and every file and
# link of the row's folder. One wine session (wine_session.sh) runs every row;
# then the rows in wine's console on a terminal (wine_terminal.sh).
#
# Usage: wine_end_to_end.sh SOURCE_DIR WINDOWS_DIR REAL_PROGRAM PROTECTED_PROGRAM PREFIX_DIR [REPORT]
# WINDOWS_DIR holds the x86-64 or the i686 programs and the test helpers; the
# i686 ones are skipped where this wine runs no 32-bit programs.
# REALDATA (default: the shared/realdata folder beside the checkout) holds real
# packets; their rows are skipped when it is absent.
# shellcheck source-path=SCRIPTDIR
set -u
source_dir=$(realpath "$1") windows_dir=$(realpath "$2") real=$(realpath "$3") protected=$(realpath "$4")
prefix=$5 report=${6:-}

work=$(mktemp -d)
# shellcheck source=fat_volume.sh
source "$source_dir/tests/windows/fat_volume.sh"
trap 'unmount_volumes; stop_wine_session; rm -rf "$work"' EXIT
fixtures=$work/fixtures host=$work/host guest=$work/wine plain=$work/plain
mkdir -p "$fixtures" "$host" "$guest" "$plain"

# shellcheck source=wine_session.sh
source "$source_dir/tests/windows/wine_session.sh"
start_wine_session "$prefix"
need_programs_to_run "$windows_dir"
# shellcheck source=../fixtures.sh
source "$source_dir/tests/fixtures.sh"
# shellcheck source=wine_rows.sh
source "$source_dir/tests/windows/wine_rows.sh"
# shellcheck source=wine_judge.sh
source "$source_dir/tests/windows/wine_judge.sh"

for ((i = 0; i < count; i++)); do
  id=$(printf 'W%02d' "$i")
  if [ -n "${volumes[$i]}" ]; then
    copies=("$host/$id" "$guest/$id")
    [ "${expects[$i]}" = as-plain ] && copies+=("$plain/$id")
    for folder in "${copies[@]}"; do  # a row whose volume or room is not made DIFFERS
      "${volumes[$i]}_copy" "$fixtures/$id" "$folder" || expects[i]="made without its ${volumes[$i]} volume"
      [ -z "${rooms[$i]}" ] || leave_room "$folder" "${rooms[$i]}" ||
        expects[i]="made without its room of ${rooms[$i]} bytes"
    done
  else
    cp -a "$fixtures/$id" "$host/$id"
    cp -a "$fixtures/$id" "$guest/$id"
  fi
  if [ -n "${windows_setups[$i]}" ]; then
    (cd "$guest/$id" && timeout -k 5 60 wine cmd /c "${windows_setups[$i]}" > /dev/null 2>&1)
  fi
  output=$(output_of "${arguments[$i]}")
  if [ -n "${dacls[$i]}" ]; then
    (cd "$guest/$id/${wheres[$i]}" &&
      timeout -k 5 60 wine "$windows_dir/show-security.exe" "$output" "${dacls[$i]}" > /dev/null 2>&1)
  fi
  case ${expects[$i]} in kept=*) security_of "$guest/$id/${wheres[$i]}" "$output" > "$work/$id.security" ;; esac
done

split_args() { # "A|B|C" -> the array `split`
  split=()
  [ -z "$1" ] && return
  local rest=$1
  while :; do
    split+=("${rest%%|*}")
    [ "$rest" = "${rest#*|}" ] && break
    rest=${rest#*|}
  done
}

# Runs COMMAND... in FOLDER with standard output as the row's column says;
# the status is the command's.
run_with_stdout() { # KIND OUTPUT FOLDER COMMAND...
  local kind=$1 output=$2 folder=$3
  shift 3
  case $kind in
    file) (cd "$folder" && exec timeout -k 5 60 "$@" > "$output") ;;
    full) (cd "$folder" && exec timeout -k 5 60 "$@" > /dev/full) ;;
    gone) # the reader quits at once, long before the program's first write
      (cd "$folder" && set -o pipefail && timeout -k 5 60 "$@" | true) ;;
  esac
}

# ---- The POSIX programs. A row that must be refused has its output made a
# folder here, so that the POSIX run refuses it too.
posix_status=()
for ((i = 0; i < count; i++)); do
  id=$(printf 'W%02d' "$i")
  program=$real
  case "${programs[$i]}" in namefit | namefit-seam) program=$protected ;; esac
  if [ "${expects[$i]}" = refused ]; then
    output="$host/$id/${wheres[$i]}/$(output_of "${posix_args[$i]}")"
    rm -f "$output" && mkdir "$output"
  fi
  split_args "${posix_args[$i]}"
  run_with_stdout "${stdouts[$i]}" "$work/$id.posix" "$host/$id/${wheres[$i]}" "$program" "${split[@]}"
  posix_status+=($?)
done

# ---- wine: every row in the one session.
wine_status=()
for ((i = 0; i < count; i++)); do
  id=$(printf 'W%02d' "$i")
  split_args "${arguments[$i]}"
  folder=$guest/$id/${wheres[$i]}
  exe=$windows_dir/${programs[$i]}.exe
  if [ "${vias[$i]}" = batch ]; then
    printf '@ECHO OFF\r\n"%s" "%s" > "%s"\r\nECHO %%ERRORLEVEL%%> "%s"\r\n' "$(windows_path "$exe")" \
      "${arguments[$i]}" "$(windows_path "$work/$id.wine")" "$(windows_path "$work/$id.status")" > "$work/$id.bat"
    (cd "$folder" && run_wine /dev/null cmd /c "$(windows_path "$work/$id.bat")")
    wine_status+=("$(tr -d '\r\n ' < "$work/$id.status" 2> /dev/null || echo none)")
    continue
  fi
  helper=()
  if [ -n "${vias[$i]}" ]; then
    split_args "${vias[$i]}"
    helper=("$windows_dir/${split[0]}" "${split[@]:1}")
    split_args "${arguments[$i]}"
  fi
  rules=${seams[$i]//CONSOLE.TXT/Z:$work/$id.console}
  NAMEFIT_SEAM="$rules" run_with_stdout "${stdouts[$i]}" "$work/$id.wine" "$folder" wine "${helper[@]}" "$exe" \
    "${split[@]}"
  wine_status+=($?)
done

# ---- The plain pattern, for the rows judged by it: namefit-seam.exe told that
# the volume's room is unknown writes every block as it comes.
plain_status=()
for ((i = 0; i < count; i++)); do
  plain_status+=(none)
  [ "${expects[$i]}" = as-plain ] || continue
  id=$(printf 'W%02d' "$i")
  split_args "${arguments[$i]}"
  NAMEFIT_SEAM="fail=getDiskFreeSpaceEx#1:21" run_with_stdout file "$work/$id.plain" "$plain/$id/${wheres[$i]}" \
    wine "$windows_dir/namefit-seam.exe" "${split[@]}"
  plain_status[i]=$?
done

# ---- Judging.
failed=0 sweep=() kills=()
results=$work/results
printf '| case | program | expected | POSIX | wine | note |\n|---|---|---|---|---|---|\n' > "$results"
for ((i = 0; i < count; i++)); do
  problems=$(judge_row "$i")
  status=${wine_status[$i]}
  result=$(verdict "$status" "$problems")
  case "${expects[$i]}" in same) ;; *) result=${result/, same/, as expected} ;; esac
  case "$result" in *DIFFERS*) failed=1 ;; esac
  if [ "${expects[$i]}" = sweep ]; then  # one row for all of them
    sweep+=("${calls[$i]} $status ${problems:-ok}")
    continue
  fi
  if [ "${expects[$i]}" = killed ]; then
    kills+=("${calls[$i]} $(kill_outcome "$i") ${problems:-ok}")
    continue
  fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" "${programs[$i]}.exe" "${expects[$i]}" \
    "${posix_status[$i]}" "$result" "${notes[$i]}" >> "$results"
done
if [ ${#sweep[@]} -gt 0 ]; then
  summary=$(printf '%s\n' "${sweep[@]}" | sweep_summary '^(0 )?(255 )+(0 )+$')
  case "$summary" in *DIFFERS*) failed=1 ;; esac
  note="before the commit 255, the former kept, nothing left, the console so far; from it on the whole run"
  note+=" (call 1 comes before the handler is installed)"
  printf '| Ctrl-C as each of the first %s calls begins | namefit-seam.exe | sweep | 0 | calls %s | %s |\n' \
    "${#sweep[@]}" "$summary" "$note" >> "$results"
fi
if [ ${#kills[@]} -gt 0 ]; then
  summary=$(printf '%s\n' "${kills[@]}" | sweep_summary '^(former )+(new )+$')
  case "$summary" in *DIFFERS*) failed=1 ;; esac
  note="TerminateProcess, no handler run: before the move the former kept, from it on the new one; nothing left"
  printf '| Killed as each of the first %s calls begins | namefit-seam.exe | killed | 0 | calls %s | %s |\n' \
    "${#kills[@]}" "$summary" "$note" >> "$results"
fi

# shellcheck source=wine_terminal.sh
source "$source_dir/tests/windows/wine_terminal.sh"
if command -v script > /dev/null 2>&1 && command -v perl > /dev/null 2>&1; then
  terminal_row "wine's console on a terminal" "" "CONFS.LST" "CONFS.LST" 0 \
    "WriteConsoleW: ■ and the rest as namefit shows them on a UTF-8 terminal" || failed=1
  terminal_row "Ctrl-C typed while CON is read" '\003' "CON" "CONFS.LST" 255 \
    "the console's own Ctrl-C breaks the waiting read: 255, the former kept, nothing left" || failed=1
else
  echo "skipped: the wine console rows: they need script (bsdutils) and perl"
fi

{
  echo "Under $(wine_identity), prefix $WINEPREFIX"
  echo
  cat "$results"
  echo
  echo "namefit.exe $(stat -c %s "$windows_dir/namefit.exe") bytes," \
    "namefit-real.exe $(stat -c %s "$windows_dir/namefit-real.exe") bytes ($(basename "$windows_dir"))"
} > "$work/summary"
cat "$work/summary"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
