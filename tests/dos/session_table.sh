# shellcheck shell=bash
# The cases each booted DOS session runs and how each is judged: the shared
# table's rows, compared byte for byte with the POSIX runs, and the rows of
# these sessions only (session_rows.sh), each followed by PROBE.COM's
# figures, which must be as before the case; the sessions' batch files and
# folders, and the report.
#
# What the sourcing script sets first: source_dir dos_dir work fixtures host
# (as for dos_cases.sh, which this sources), drive (drive C:'s folder, where
# each case's files are before the sessions) and system (its name in the
# report: FreeDOS). What it fills in after, the sessions' records, and what
# booted_dos.sh reads of them:
#   configs        the sessions, by name; for each name:
#     title[]        its title in the report
#     resident[]     the lines that load a resident host first (| between)
#     table[]        the shared table's rows it runs: full (boot rows) or brief
#     extras[]       the groups of session_rows.sh's rows it runs
#     mode_memory[]  paragraphs the flat mode keeps before NAMEFIT.COM's heap
#   refusal[]      CONFIGURATION/PROGRAM: the word its refusal names, where that program must refuse
#   refusal_false[] CONFIGURATION: advice the refusal must not give there, being false (an ERE)
#   refusal_note   where programs must refuse, for the report
#   known_failing  CONFIGURATION|CASE|REASON entries (glob patterns, where a "(" is extglob's): run and
#                  shown, not counted
# and the functions config_sys_for NAME (its CONFIG.SYS), status_command FILE
# (the batch line that writes the last status to FILE) and run_session NAME
# (runs the session in its folder, made by prepare_session).
: "${source_dir:?}" "${dos_dir:?}" "${work:?}" "${fixtures:?}" "${host:?}" "${drive:?}" "${system:?}"
configs=() known_failing=() refusal_note=""
declare -A title=() resident=() table=() extras=() mode_memory=() refusal=() refusal_false=()

# shellcheck source=dos_cases.sh
source "$source_dir/tests/dos/dos_cases.sh"
# shellcheck source=disk_images.sh
source "$source_dir/tests/dos/disk_images.sh"
# shellcheck source=session_rows.sh
source "$source_dir/tests/dos/session_rows.sh"

# The session's own rows.
table_rows() { # CONFIGURATION: the shared table's rows it runs, by index
  local i machine=boot
  [ "${table[$1]}" = brief ] && machine=brief
  for ((i = 0; i < count; i++)); do runs_on $machine $i && echo $i; done
}
extra_rows() { # CONFIGURATION [GROUP]: session_rows.sh's rows it runs (of that group), by index
  local i group
  for ((i = 0; i < ${#extra_ids[@]}; i++)); do
    for group in ${extra_groups[$i]}; do
      [ -n "${2:-}" ] && [ "$group" != "$2" ] && continue
      case " ${extras[$1]} " in *" $group "*) echo $i && break ;; esac
    done
  done
}

# ---- The disks, made once for every session: C: holds the programs, the
# probe and every case; D: the write-error cases. The read-error cases' files
# and D:'s first free clusters fail.
make_disks() { # DISK_FUNCTION
  local sector
  "$1" "$work/C.IMG" "$drive" NAMEFIT || return 1
  "$1" "$work/D.IMG" "$work/d" ERRORS || return 1
  {
    for sector in $(sectors_of "$work/C.IMG" /E00/CONFS.LST; sectors_of "$work/C.IMG" /E01/CONFS.LST
      sectors_of "$work/C.IMG" /E10/CONTROL.DAT; sectors_of "$work/C.IMG" /E11/CONTROL.DAT); do
      blkdebug_rule read_aio "$sector"
    done
  } > "$work/c.blkdebug"
  for sector in $(free_sectors "$work/D.IMG" 64); do blkdebug_rule write_aio "$sector"; done > "$work/d.blkdebug"
}

# ---- One session's batch file: every case, each followed by the probe; a
# cue on COM1 before each case. QUIT.COM ends the session.
batch_for() { # CONFIGURATION
  local i id target line lines
  echo "@ECHO OFF"
  echo "C:"
  IFS='|' read -r -a lines <<< "${resident[$1]:-}"
  # The resident probes its rows need go in after the host, and before the first probe.
  [ -n "$(extra_rows "$1" traps)" ] && lines+=("\\TRAP.COM")
  [ -n "$(extra_rows "$1" ticks)" ] && lines+=("\\TICKS.COM")
  for line in "${lines[@]}"; do echo "$line >> \\OUT\\HOST.TXT"; done
  echo "\\PROBE.COM > \\OUT\\BASE.PRB"
  for i in $(table_rows "$1"); do
    id=$(printf 'C%02d' "$i")
    target="\\OUT\\$id.TXT"
    [ "${consoles[$i]}" = NUL ] && target=NUL
    echo "ECHO $id > COM1"
    echo "CD \\$id"
    echo "\\${programs[$i]}.COM ${arguments[$i]} > $target"
    status_command "\\OUT\\$id.ST"
    echo "CD \\"
    echo "\\PROBE.COM > \\OUT\\$id.PRB"
  done
  for i in $(extra_rows "$1"); do
    id=${extra_ids[$i]}
    echo "CLS" # what the screen shows from here on is this case's
    echo "ECHO $id > COM1"
    tr '|' '\n' <<< "${extra_lines[$i]}"
    status_command "C:\\OUT\\$id.ST"
    [ -n "${extra_after[$i]}" ] && tr '|' '\n' <<< "${extra_after[$i]}"
    echo "ECHO $id ended > COM1"
    echo "C:"
    echo "CD \\"
    echo "\\PROBE.COM > \\OUT\\$id.PRB"
  done
  echo "ECHO end > COM1"
  echo "\\QUIT.COM"
}
# The Ctrl-C rows the monitor keys: a program that must refuse gets no key,
# since its run ends at once and the key would reach the shell instead.
keyed_cues() { # CONFIGURATION
  local i
  for i in $(extra_rows "$1"); do
    [ "${extra_expects[$i]}" = break ] && [ -z "${refusal[$1/${extra_programs[$i]}]:-}" ] &&
      printf '%s ' "${extra_ids[$i]}"
  done
}
dos_lines() { sed 's/$/\r/'; }
# The session's folder: its own copies of the floppy and the disks.
prepare_session() { # CONFIGURATION FLOPPY FILE_FOR_THE_FLOPPY...
  local dir=$work/session-$1
  mkdir -p "$dir"
  cp "$2" "$dir/A.IMG" && chmod u+w "$dir/A.IMG"
  cp --sparse=always "$work/C.IMG" "$dir/C.IMG"
  cp --sparse=always "$work/D.IMG" "$dir/D.IMG"
  cp "$work/c.blkdebug" "$work/d.blkdebug" "$dir/"
  config_sys_for "$1" | dos_lines > "$dir/CONFIG.SYS"
  batch_for "$1" | dos_lines > "$dir/AUTOEXEC.BAT"
  shift 2
  mcopy -o -i "$dir/A.IMG" "$dir/CONFIG.SYS" "$dir/AUTOEXEC.BAT" "$@" ::/
}
# The disks' files after the session, for judging.
copy_out() { # CONFIGURATION
  local dir=$work/session-$1
  mkdir -p "$dir/c" "$dir/d"
  mcopy -s -n -i "$dir/C.IMG@@$partition_offset" ::/ "$dir/c/" 2> /dev/null
  mcopy -s -n -i "$dir/D.IMG@@$partition_offset" ::/ "$dir/d/" 2> /dev/null
}
# As many sessions at once as there are processors: each is one TCG thread,
# and one that shares its processor only runs slower.
run_sessions() {
  local name
  at_once=$(nproc 2> /dev/null || echo 2)
  begun=$SECONDS
  for name in "${configs[@]}"; do
    while (($(jobs -rp | wc -l) >= at_once)); do wait -n; done
    { run_session "$name"; copy_out "$name"; } &
  done
  wait
  elapsed=$((SECONDS - begun))
}

# ---- Judging.
known_failing_reason() { # CONFIGURATION CASE: the reason, nothing for a must-pass case
  local entry pattern_config pattern_case
  for entry in "${known_failing[@]}"; do
    pattern_config=${entry%%|*} pattern_case=${entry#*|} pattern_case=${pattern_case%|*}
    # shellcheck disable=SC2053
    if [[ $1 == $pattern_config ]] && [[ $2 == $pattern_case ]]; then
      printf '%s' "${entry##*|}"
      return
    fi
  done
}
probe_problems() { # BEFORE AFTER: what a case changed
  local before after problems="" field
  before=$(tr -d '\r' 2> /dev/null < "$1") after=$(tr -d '\r' 2> /dev/null < "$2")
  [ -n "$after" ] || { printf ' no probe after it;'; return; }
  for field in IVT BLOCK FREE XMS DPMI; do
    [ "$(grep -o "$field=[^ ]*" <<< "$before")" = "$(grep -o "$field=[^ ]*" <<< "$after")" ] ||
      problems+=" $(grep -o "$field=[^ ]*" <<< "$before") then $(grep -o "$field=[^ ]*" <<< "$after");"
  done
  printf '%s' "$problems"
}
prompt_problems() { # SESSION_DIR CASE
  grep "^$2: " "$1/prompts.txt" 2> /dev/null | sed "s/^$2: / prompt: /; s/\$/;/" | tr -d '\n'
}
status_of() { tr -d '\r\n ' 2> /dev/null < "$1" || echo none; }
# A case that ends with a report: its status, its files as they started.
report_problems() { # DIRECTORY FIXTURE STATUS LOW HIGH CONSOLE PREFIX
  local problems="" length
  [ "$3" -ge "$4" ] 2> /dev/null && [ "$3" -le "$5" ] || problems+=" status;"
  problems+=$(differences "$1" /dev/null "$3" "$2" NUL "$3")
  if [ -n "$6" ]; then
    length=$(stat -c %s "$7")
    head -c "$length" "$6" 2> /dev/null | cmp -s - "$7" || problems+=" console;"
    tail -n 1 "$6" 2> /dev/null | tr -d '\r' | grep -Eq "Runtime error $3 at [0-9A-F]{4}:[0-9A-F]{4}\.$" ||
      problems+=" report;"
  fi
  printf '%s' "$problems"
}
refusal_problems() { # DIRECTORY FIXTURE STATUS CONSOLE (none when not captured) WORD FALSE_ADVICE
  local problems=""
  [ "$3" = 254 ] || problems+=" status;"
  if [ -n "$4" ] && ! { [ "$(grep -c . "$4")" = 1 ] && grep -q "$5" "$4" && ! grep -Eq "${6:-^$}" "$4"; }; then
    problems+=" console: $(head -n 1 "$4" | tr -d '\r');"
  fi
  problems+=$(differences "$1" /dev/null "$3" "$2" NUL "$3")
  printf '%s' "$problems"
}

failed=0 passing_listed=0
declare -A cell
row_keys=() row_titles=() row_expects=()
judge() { # CONFIGURATION KEY TITLE EXPECTATION EXPECTED STATUS PROBLEMS
  local reason verdict line short=pass
  reason=$(known_failing_reason "$1" "$3")
  if [ -z "$7" ]; then
    verdict=pass
    [ -n "$reason" ] && verdict="pass (listed as known failing $reason)" passing_listed=$((passing_listed + 1))
  elif [ -n "$reason" ]; then
    verdict="known failing $reason"
  else
    verdict=FAIL failed=1
  fi
  line="$system ${title[$1]}: $3: $verdict"
  [ -n "$7" ] && line+=" (expected $5; got $6:$7)"
  echo "$line"
  [ -n "$7" ] && short="$([ -n "$reason" ] && echo known || echo FAIL): $6;$7"
  cell[$1/$2]=$short
  case " ${row_keys[*]} " in *" $2 "*) ;; *) row_keys+=("$2") row_titles+=("$3") row_expects+=("$4") ;; esac
}

judge_table_row() { # CONFIGURATION ROW GUARD_LINE
  local name=$1 i=$2 dir=$work/session-$1 id expected expected_text console word status problems
  local refusal_console
  id=$(printf 'C%02d' "$i")
  status=$(status_of "$dir/c/OUT/$id.ST")
  expected=$work/$id.posix expected_text="${posix_status[$i]} and the POSIX files and console"
  console=$dir/c/OUT/$id.TXT
  [ "${consoles[$i]}" = NUL ] && expected=NUL console=/dev/null
  if [ "${expects[$i]}" = guard ]; then
    expected=$work/$id.$system-$name
    guard_console "$i" "$3" "$expected"
    expected_text+=" (guard at line $3)"
  fi
  word=${refusal[$name/${programs[$i]}]:-}
  if [ -n "$word" ]; then
    refusal_console=$console
    [ "${consoles[$i]}" = NUL ] && refusal_console=""
    problems=$(refusal_problems "$dir/c/$id" "$fixtures/$id" "$status" "$refusal_console" "$word" \
      "${refusal_false[$name]:-}")
    expected_text="254, one line naming $word${refusal_false[$name]:+ and not ${refusal_false[$name]}},"
    expected_text+=" nothing changed"
  else
    problems=$(differences "$dir/c/$id" "$console" "$status" "$host/$id" "$expected" "${posix_status[$i]}")
  fi
  problems+=$(probe_problems "$before" "$dir/c/OUT/$id.PRB")$(prompt_problems "$dir" "$id")
  before=$dir/c/OUT/$id.PRB
  judge "$name" "$id" "${names[$i]} (${programs[$i]})" "${expects[$i]}" "$expected_text" "$status" "$problems"
}

# The ticks TICKS.COM counted during a run: nothing when there were some,
# none with IF set.
ticks_problems() { # COUNTS_FILE
  local counts ticks enabled
  counts=$(tr -d '\r' 2> /dev/null < "$1")
  ticks=$(grep -o 'TICKS=[0-9A-F]*' <<< "$counts" | cut -d= -f2)
  enabled=$(grep -o 'IF=[0-9A-F]*' <<< "$counts" | cut -d= -f2)
  if [ -z "$ticks" ] || [ -z "$enabled" ]; then
    printf ' no counts: %s;' "$counts"
  elif [ $((0x$ticks)) = 0 ] || [ $((0x$enabled)) != 0 ]; then
    printf ' %d timer entries, %d with IF set;' $((0x$ticks)) $((0x$enabled))
  fi
}
judge_extra_row() { # CONFIGURATION ROW
  local name=$1 i=$2 dir=$work/session-$1 id folder status problems word console expected_text length
  local posix
  id=${extra_ids[$i]} posix=${extra_posix_status[$i]}
  status=$(status_of "$dir/c/OUT/$id.ST")
  folder=$dir/c/$id console=$dir/c/OUT/$id.TXT
  case "${extra_lines[$i]}" in D:*) folder=$dir/d/$id ;; esac
  [ -f "$console" ] || console="" # on the screen
  head -n 4 "$work/$id.posix" > "$work/$id.prefix"
  word=${refusal[$name/${extra_programs[$i]}]:-}
  if [ -n "$word" ]; then
    problems=$(refusal_problems "$folder" "$fixtures/$id" "$status" "$console" "$word" "${refusal_false[$name]:-}")
    expected_text="254, one line naming $word${refusal_false[$name]:+ and not ${refusal_false[$name]}},"
    expected_text+=" nothing changed"
  else
    case "${extra_expects[$i]}" in
      same | if-clear)
        expected_text="$posix and the POSIX files and console"
        problems=$(differences "$folder" "$console" "$status" "$host/$id" "$work/$id.posix" "$posix")
        ;;
      fits)
        expected_text="$posix and the POSIX files and console, or 254 and the line of too little memory"
        problems=$(differences "$folder" "$console" "$status" "$host/$id" "$work/$id.posix" "$posix")
        if [ -n "$problems" ] && [ "$status" = 254 ]; then
          problems=$(differences "$folder" "$console" "$status" "$fixtures/$id" "$work/small-block" 254)
        fi
        ;;
      report)
        expected_text="150-181 with its report, the former CONTROL.ALT kept, nothing left"
        problems=$(report_problems "$folder" "$fixtures/$id" "$status" 150 181 "$console" "$work/$id.prefix")
        ;;
      break)
        expected_text="255, the former CONTROL.ALT kept, nothing left"
        problems=$(report_problems "$folder" "$fixtures/$id" "$status" 255 255 "" "")
        # When it goes wrong, when its cue, its key and its end came (seconds into the session).
        [ -n "$problems" ] && problems+=" timing: $(grep -E -A2 "^[0-9]+ $id( ended)?\$" "$dir/cues" | tr '\n' ' ');"
        ;;
      ended)
        expected_text="238, its console as the POSIX run's so far, nothing changed"
        problems=$(differences "$folder" /dev/null "$status" "$fixtures/$id" - 238)
        length=$(stat -c %s "$console" 2> /dev/null || echo 0)
        head -c "$length" "$work/$id.posix" | cmp -s - "$console" || problems+=" console;"
        ;;
    esac
    [ "${extra_expects[$i]}" = if-clear ] && problems+=$(ticks_problems "$dir/c/OUT/$id.TCK")
  fi
  problems+=$(probe_problems "$before" "$dir/c/OUT/$id.PRB")$(prompt_problems "$dir" "$id")
  before=$dir/c/OUT/$id.PRB
  judge "$name" "$id" "${extra_names[$i]} (${extra_programs[$i]})" "${extra_expects[$i]}" "$expected_text" \
    "$status" "$problems"
}

judge_sessions() {
  local name dir host_data block i
  declare -gA guard
  for name in "${configs[@]}"; do
    dir=$work/session-$name
    # Under a DPMI host the client's host data (1687h's SI paragraphs) and its block's record.
    host_data=$(grep -o 'DPMI=[0-9A-F]*' "$dir/c/OUT/BASE.PRB" 2> /dev/null | cut -d= -f2)
    [ -n "$host_data" ] && [ $((0x$host_data)) -gt 0 ] && mode_memory[$name]=$((0x$host_data + 1))
    if [ -s "$dir/stall.txt" ]; then
      echo "$system ${title[$name]}: the session stalled; the screen:"
      sed 's/^/  /' "$dir/stall.txt"
    elif [ "$(cat "$dir/emulator.status")" != 1 ]; then
      echo "$system ${title[$name]}: the emulator ended with $(cat "$dir/emulator.status") (1 expected, from QUIT.COM)"
    fi
    before=$dir/c/OUT/BASE.PRB
    block=$(grep -o 'BLOCK=[0-9A-F]*' "$before" 2> /dev/null | cut -d= -f2)
    block=$((0x${block:-0}))
    guard[$name]=$(guard_line_for "$((block - ${mode_memory[$name]:-0}))" "$dos_dir")
    for i in $(table_rows "$name"); do judge_table_row "$name" "$i" "${guard[$name]}"; done
    for i in $(extra_rows "$name"); do judge_extra_row "$name" "$i"; done
  done
}

# ---- The table for the closing note: a row per case, a column per session.
report_table() {
  local name r entry dir
  printf '| case | expected |'
  for name in "${configs[@]}"; do printf ' %s |' "${title[$name]}"; done
  printf '\n|---|---|'
  for name in "${configs[@]}"; do printf -- '---|'; done
  printf '\n'
  for ((r = 0; r < ${#row_keys[@]}; r++)); do
    printf '| %s | %s |' "${row_titles[$r]}" "${row_expects[$r]}"
    for name in "${configs[@]}"; do printf ' %s |' "${cell[$name/${row_keys[$r]}]:-not run}"; done
    printf '\n'
  done
  echo
  echo "pass: as expected and nothing leaked; FAIL: a case that must pass;" \
    "known: listed as known failing (the reasons below); each followed by the status and what differed." \
    "Expected: same, as the POSIX programs; guard, the same but for the guard's line; report, 150-181 and" \
    "its report; break, 255; the former CONTROL.ALT kept and nothing left in each. Where a program must" \
    "refuse ($refusal_note), pass means 254, one line naming the cause, nothing changed."
  for entry in "${known_failing[@]}"; do
    echo "- known failing, ${entry%%|*} / $(cut -d'|' -f2 <<< "$entry"): ${entry##*|}"
  done
  echo
  echo "| session | seconds | PROBE.COM at the start | NAMEFIT.COM's guard line (40-byte lines) |"
  echo "|---|---|---|---|"
  for name in "${configs[@]}"; do
    dir=$work/session-$name
    printf '| %s | %s | %s | %s |\n' "${title[$name]}" "$(cat "$dir/seconds")" \
      "$(tr -d '\r\n' 2> /dev/null < "$dir/c/OUT/BASE.PRB")" "${guard[$name]}"
  done
  echo
  echo "All sessions, $at_once at a time: $elapsed s."
}
# The report to REPORT (if given), a word on listed cases that pass, and the
# test's status.
finish() { # REPORT
  report_table > "$work/summary"
  [ $passing_listed = 0 ] || echo "$system: $passing_listed cases listed as known failing pass:" \
    "delete the lines of known_failing that no longer fail"
  echo "$system sessions: $elapsed s in all; the table in ${1:-(no report file)}"
  [ -n "$1" ] && cp "$work/summary" "$1"
  exit $failed
}
