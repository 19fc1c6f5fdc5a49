#!/usr/bin/env bash
# Runs of a Windows program at once on one CONTROL.ALT under wine: each ends
# with 0, or refuses with 99 (another run held CONTROL.ALT past the second the
# check waits), nothing is left beside the files, and CONTROL.ALT is then one
# whole new one. ROUNDS (default 10) rounds of RUNS (5) runs, each converting
# CONFERENCES (100,000) conferences. What a run that ended otherwise printed
# follows the table.
#
# Usage: wine_concurrent.sh SOURCE_DIR WINDOWS_DIR PREFIX_DIR [REPORT]
# shellcheck source-path=SCRIPTDIR
set -u
source_dir=$(realpath "$1") windows_dir=$(realpath "$2") prefix=$3 report=${4:-}
rounds=${ROUNDS:-10} runs=${RUNS:-5} conferences=${CONFERENCES:-100000}

# shellcheck source=long_run_case.sh
source "$source_dir/tests/windows/long_run_case.sh"
set_up_long_run "$prefix" "$windows_dir" "$conferences"

# The new CONTROL.ALT, from one run alone.
cp -a "$work/fixture" "$work/alone"
(cd "$work/alone" && timeout -k 5 300 wine "$windows_dir/namefit.exe" CONFS.LST > /dev/null 2>&1) ||
  { echo "the run alone failed"; exit 1; }

# A round in FOLDER: `statuses` gets the runs' statuses, `unstarted` how many
# of them wine never started (no banner: its loader's own failure, which comes
# now and then when programs start at once), and what other runs said goes
# to $work/said.
run_round() { # FOLDER
  local run status pids=()
  cp -a "$work/fixture" "$1"
  for ((run = 0; run < runs; run++)); do
    (cd "$1" && exec timeout -k 5 300 wine "$windows_dir/namefit.exe" CONFS.LST > "$work/console$run" 2>&1) &
    pids+=($!)
  done
  statuses="" unstarted=0
  for ((run = 0; run < runs; run++)); do
    wait "${pids[$run]}"
    status=$?
    statuses+="$status "
    grep -q 'CONTROL.ALT maker' "$work/console$run" || unstarted=$((unstarted + 1))
    [[ "$status" =~ ^(0|99)$ ]] || { printf '\nround %d, status %d, the end of its output:\n' "$round" "$status"
      tail -c 400 "$work/console$run" | tr -d '\r' | sed 's/^/    /'; } >> "$work/said"
  done
}

failed=0
{
  echo "Under $(wine_identity): $rounds rounds of $runs runs at once on one CONTROL.ALT" \
    "($conferences conferences, $(basename "$windows_dir")); a round in which wine did not start" \
    "every run is run again, twice at most"
  echo
  echo "| round | statuses | left beside the files | CONTROL.ALT | run again |"
  echo "|---|---|---|---|---|"
} > "$work/summary"
for ((round = 1; round <= rounds; round++)); do
  for ((again = 0; again <= 2; again++)); do
    folder=$work/round$round-$again
    run_round "$folder"
    [ "$unstarted" = 0 ] && break
  done
  left=$(left_beside_the_files "$folder")
  whole=whole
  cmp -s "$folder/CONTROL.ALT" "$work/alone/CONTROL.ALT" || whole="NOT the new one"
  [[ "$statuses" =~ ^((0|99)\ )+$ ]] && [ -z "$left" ] && [ "$whole" = whole ] || failed=1
  echo "| $round | $statuses| ${left:-nothing} | $whole | $((again > 2 ? 2 : again)) |" >> "$work/summary"
done
[ -f "$work/said" ] && cat "$work/said" >> "$work/summary"
cat "$work/summary"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
