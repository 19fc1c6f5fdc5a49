#!/usr/bin/env bash
# A Windows program killed at random moments of a long run under wine leaves
# nothing behind: the case's folder then holds its inputs and one CONTROL.ALT,
# the former or the whole new one. The kills are the ways a Windows program
# ends without a console event: TerminateProcess (what taskkill /F does, here
# through terminate-after.exe), and SIGKILL, SIGTERM and SIGHUP (a closed
# terminal) to the `wine` that was started or to the program's own process.
#
# Usage: wine_kills.sh SOURCE_DIR WINDOWS_DIR PREFIX_DIR [REPORT]
# KILLS (default 50) kills in all, at moments drawn evenly from the length of a
# whole run of CONFERENCES (default 2,000,000) conferences; PARALLEL (4) at once.
# shellcheck source-path=SCRIPTDIR
set -u
source_dir=$(realpath "$1") windows_dir=$(realpath "$2") prefix=$3 report=${4:-}
kills=${KILLS:-50} conferences=${CONFERENCES:-2000000} parallel=${PARALLEL:-4}

# shellcheck source=long_run_case.sh
source "$source_dir/tests/windows/long_run_case.sh"
set_up_long_run "$prefix" "$windows_dir" "$conferences"
cp "$work/fixture/CONTROL.ALT" "$work/former"

# Each kill in a folder of its own, named in the program's arguments, so that
# the program's process can be told from the others'.
program=$(windows_path "$windows_dir/namefit.exe")
start_run() { # FOLDER PROGRAM ARGUMENT...: the run in the background, its `wine` in $!
  local folder=$1
  shift
  cp -a "$work/fixture/." "$folder"
  (cd "$folder" && exec wine "$@" > /dev/null 2>&1) &
}
arguments_in() { # FOLDER
  local w
  w=$(windows_path "$1")
  printf '%s\n' "$w\\CONFS.LST" "$w\\CONTROL.DAT" "$w\\CONTROL.ALT"
}
# The program's own process (not the `wine` that started it, nor a helper):
# its command line starts with the program, then the folder's CONFS.LST.
process_of() { # FOLDER
  local folder
  folder=$(windows_path "$1" | sed 's/\\/./g')
  pgrep -f -- "^\"?Z:[^ ]*namefit\.exe\"? \"?$folder.CONFS\.LST" | head -n 1
}
now_ms() { date +%s%3N; }

# ---- One whole run: how long a run takes, and the new CONTROL.ALT it makes.
mkdir -p "$work/whole"
mapfile -t names < <(arguments_in "$work/whole")
started=$(now_ms)
cp -a "$work/fixture/." "$work/whole"
(cd "$work/whole" && timeout -k 5 300 wine "$program" "${names[@]}" > /dev/null 2>&1)
whole_status=$?
length=$(($(now_ms) - started))
cp "$work/whole/CONTROL.ALT" "$work/new"
if [ "$whole_status" != 0 ] || cmp -s "$work/new" "$work/former"; then
  echo "the whole run ended with $whole_status"
  exit 1
fi

# ---- The kills: HOW, at MOMENT ms after the start.
kill_at() { # K HOW MOMENT
  local folder=$work/kill$1 how=$2 moment=$3 wine_pid target tries status
  mkdir -p "$folder"
  mapfile -t names < <(arguments_in "$folder")
  if [ "$how" = TerminateProcess ]; then
    cp -a "$work/fixture/." "$folder"
    (cd "$folder" && exec timeout -k 5 300 wine "$windows_dir/terminate-after.exe" "$moment" "$program" \
      "${names[@]}" > /dev/null 2>&1)
    status=$?
  else
    start_run "$folder" "$program" "${names[@]}"
    wine_pid=$!
    sleep "$(awk -v ms="$moment" 'BEGIN { printf "%.3f", ms / 1000 }')"
    target=$wine_pid
    if [[ "$how" == *"to the program" ]]; then  # its process may not be there yet
      for ((tries = 0; tries < 100; tries++)); do
        target=$(process_of "$folder") && [ -n "$target" ] && break
        kill -0 "$wine_pid" 2> /dev/null || break
        sleep 0.05
      done
    fi
    [ -n "$target" ] && kill -"${how%% *}" "$target" 2> /dev/null
    { wait "$wine_pid"; } 2> /dev/null
    status=$?
  fi
  # The system removes a dead process's files once it has seen it go: the
  # process first, then the wineserver's closing of its handles.
  for ((tries = 0; tries < 100; tries++)); do [ -z "$(process_of "$folder")" ] && break; sleep 0.05; done
  for ((tries = 0; tries < 40; tries++)); do [ -z "$(left_beside_the_files "$folder")" ] && break; sleep 0.05; done
  printf '%s|%s|%s|%s\n' "$how" "$moment" "$status" "$(judge_folder "$folder")"
}

# "former", "new" or what is wrong, for the folder after a kill.
judge_folder() { # FOLDER
  local found
  found=$(left_beside_the_files "$1")
  if [ -n "$found" ]; then
    printf 'left %s' "$found"
  elif [ ! -f "$1/CONTROL.ALT" ]; then
    printf 'no CONTROL.ALT'
  elif cmp -s "$1/CONTROL.ALT" "$work/former"; then
    printf former
  elif cmp -s "$1/CONTROL.ALT" "$work/new"; then
    printf new
  else
    printf 'CONTROL.ALT is neither the former nor the new one'
  fi
}

ways=("TerminateProcess" "KILL to wine" "TERM to wine" "HUP to wine" "KILL to the program" "TERM to the program"
  "HUP to the program")
for ((k = 0; k < kills; k++)); do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  kill_at "$k" "${ways[$((k % ${#ways[@]}))]}" $(((RANDOM * 32768 + RANDOM) % length)) > "$work/kill$k.result" &
done
wait

# ---- The table: per way, how many kills left the former, the new file, or something else.
failed=0
{
  echo "Under $(wine_identity): $kills kills at moments drawn from a whole run of $length ms" \
    "($conferences conferences, $(stat -c %s "$work/new") bytes of CONTROL.ALT, $(basename "$windows_dir"))"
  echo
  echo "| how | kills | moments (ms) | statuses | the former kept | the new one whole | anything else |"
  echo "|---|---|---|---|---|---|---|"
  for how in "${ways[@]}"; do
    cat "$work"/kill*.result | awk -F '|' -v how="$how" '
      $1 == how { n++; moments = moments (moments ? " " : "") $2
        if (!($3 in seen)) statuses = statuses (statuses ? " " : "") $3
        seen[$3] = 1
        if ($4 == "former") f++; else if ($4 == "new") w++; else { bad++; what = what " " $2 " ms: " $4 } }
      END {
        printf "| %s | %d | %s | %s | %d | %d | %s |\n", how, n, moments, statuses, f, w, bad ? bad ":" what : "none"
      }'
  done
} > "$work/summary"
[ "$(grep -c '| none |$' "$work/summary")" = "${#ways[@]}" ] || failed=1
cat "$work/summary"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
