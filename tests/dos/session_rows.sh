# shellcheck shell=bash
# The rows the booted DOS sessions run beyond the shared table, each with its
# own fixture on drive C: or D:, and the POSIX programs' runs of them.
#
# What the sourcing script sets first: work, fixtures and host (as for
# dos_cases.sh) and drive (drive C:'s folder before the sessions); the
# fixtures of tests/fixtures.sh are defined. What this file sets, an array
# each indexed by row: extra_ids extra_names extra_programs extra_expects
# extra_groups extra_lines extra_after extra_fixtures, and (run_posix_extras)
# extra_posix_status.
: "${work:?}" "${fixtures:?}" "${host:?}" "${drive:?}"

# ---- The rows, each run through its batch lines (| between; "after"
# lines follow its status).
# Groups: errors (E: read errors on C:, W: write errors on D:), breaks and
# breaks-on (K: Ctrl-C, BREAK ON and OFF or ON only), shell-outs (S),
# traps (T), ticks (I), wide-list (X). Expectations:
#   same     console bytes, status and every file as the POSIX run's
#   fits     the same where the way into flat memory fits in the memory a
#            shell-out left; where it does not: 254, the one line "Not enough
#            memory to start", nothing changed
#   report   150 to 181 with its report after the POSIX run's first four
#            lines, the former CONTROL.ALT kept, nothing left
#   break    255, the former CONTROL.ALT kept, nothing left
#   ended    238, the status DOS ended it with; its console as the POSIX
#            run's so far, the files as they started
#   if-clear the same as the POSIX run's, and TICKS.COM's counts: timer
#            entries during the run, none with IF set
extra_ids=() extra_names=() extra_programs=() extra_expects=() extra_groups=() extra_lines=() extra_after=()
extra_fixtures=()
extra() { # ID NAME PROGRAM EXPECTATION GROUP LINES AFTER FIXTURE...
  extra_ids+=("$1") extra_names+=("$2") extra_programs+=("$3") extra_expects+=("$4") extra_groups+=("$5")
  extra_lines+=("$6") extra_after+=("$7")
  shift 7
  extra_fixtures+=("$*")
}
extra_folder() { # ROW: where the case's files are before the sessions
  case "${extra_lines[$1]}" in
    D:*) printf '%s' "$work/d/${extra_ids[$1]}" ;;
    *) printf '%s' "$drive/${extra_ids[$1]}" ;;
  esac
}
# A long run: 2,000 descriptions, COUNT conferences (numbered from 0 again
# after 31,999, so that the numbers stay below 32768).
long_conferences() { # COUNT
  awk 'BEGIN { for (i = 0; i < 2000; i++) printf "AREA%04d     Area number %d\r\n", i, i }' > CONFS.LST
  {
    header $(($1 - 1))
    awk -v count="$1" 'BEGIN { for (i = 0; i < count; i++) printf "%d\r\nAREA%04d\r\n", i % 32000, i % 2000 }'
  } > CONTROL.DAT
  former
}
# The 64,081 lines and some beyond, as limit_lines, each of 40 bytes: about
# 2.6 MB of list, 3.4 MB of heap.
wide_limit_lines() {
  awk 'BEGIN { for (i = 0; i < 64100; i++) printf "D%06d %31s\r\n", i, "forty bytes before the line end" }' > CONFS.LST
  { header 2; printf '%s\r\n' 1 D064080 2 D064081 3 D000000 HELLO; } > CONTROL.DAT
  former
}
# The sample, its description list under the name TRAP.COM waits for.
trap_packet() { sample; mv CONFS.LST TRAP.LST; }
build_extra_rows() {
  local program n i kb id
  for program in NAMEFIT NAMEFITX; do
    n=0
    [ $program = NAMEFITX ] && n=1
    extra E0$n "read error on CONFS.LST" $program report errors \
      "CD \\E0$n|\\$program.COM CONFS.LST > \\OUT\\E0$n.TXT" "" sample
    extra E1$n "read error on CONTROL.DAT" $program report errors \
      "CD \\E1$n|\\$program.COM CONFS.LST > \\OUT\\E1$n.TXT" "" sample
    extra W0$n "write error on the new CONTROL.ALT" $program report errors \
      "D:|CD \\W0$n|C:\\$program.COM CONFS.LST > C:\\OUT\\W0$n.TXT" "" sample
  done
  # A long run each, the key sent once the program shows on the screen:
  # 2,000 lines and 64,000 conferences: uninterrupted, about 10 s under TCG
  # on a quiet machine (the dots on the screen take most of it); the key
  # comes within a second or two of the start.
  # The console is the screen, where the program's first line tells the
  # watcher that it runs. In a file it would give no such sign (and with BREAK
  # OFF DOS would never look for Ctrl-C); on COM1 it meets this FreeDOS's own
  # fault: a Ctrl-C that comes while DOS writes to a character device other
  # than CON is never taken off the keyboard, and DOS recurses until its stack
  # runs out (JemmEx showed exception 0Eh in the kernel; COMMAND.COM's own
  # TYPE > COM1 halts the system too).
  extra K00 "Ctrl-C, BREAK ON" NAMEFIT break "breaks breaks-on" "BREAK ON|CD \\K00|\\NAMEFIT.COM CONFS.LST" "" \
    long_conferences 64000
  extra K01 "Ctrl-C, BREAK ON" NAMEFITX break "breaks breaks-on" "BREAK ON|CD \\K01|\\NAMEFITX.COM CONFS.LST" "" \
    long_conferences 64000
  extra K10 "Ctrl-C, BREAK OFF" NAMEFIT break breaks "BREAK OFF|CD \\K10|\\NAMEFIT.COM CONFS.LST" "" \
    long_conferences 64000
  extra K11 "Ctrl-C, BREAK OFF" NAMEFITX break breaks "BREAK OFF|CD \\K11|\\NAMEFITX.COM CONFS.LST" "" \
    long_conferences 64000
  # Started from a program that holds all the conventional memory but KB:
  # NAMEFITX's list lies in extended memory, and its image and stack take
  # 50 KB; a way into flat memory that needs more of it must say so.
  n=0
  for kb in 56 80 120; do
    id=S0$n n=$((n + 1))
    extra $id "a shell-out leaving $kb KB" NAMEFITX "$([ $kb = 120 ] && echo same || echo fits)" shell-outs \
      "CD \\$id|\\HOLD.COM $kb \\NAMEFITX.COM CONFS.LST > \\OUT\\$id.TXT" "" sample
  done
  # Ended by DOS from inside a DOS call: TRAP.COM, resident, turns the open of
  # TRAP.LST into 4CEEh. Whatever the way into flat memory took (vectors,
  # conventional memory, XMS, the host's memory) must come back.
  extra T00 "ended by DOS inside its open (4CEEh)" NAMEFIT ended traps \
    "CD \\T00|\\NAMEFIT.COM TRAP.LST > \\OUT\\T00.TXT" "" trap_packet
  extra T01 "ended by DOS inside its open (4CEEh)" NAMEFITX ended traps \
    "CD \\T01|\\NAMEFITX.COM TRAP.LST > \\OUT\\T01.TXT" "" trap_packet
  # More than 2 MB of heap, where XMS 2.0's calls say 2 MB is all there is.
  extra X01 "64,081 lines of 40 bytes" NAMEFITX same wide-list \
    "CD \\X01|\\NAMEFITX.COM CONFS.LST > \\OUT\\X01.TXT" "" wide_limit_lines
  # Timer interrupts while the run is in protected mode, counted by TICKS.COM
  # (resident); 64,000 conferences make some seconds of run, dozens of ticks.
  extra I01 "timer interrupts reach their handler with IF clear" NAMEFITX if-clear ticks \
    "\\TICKS.COM > NUL|CD \\I01|\\NAMEFITX.COM CONFS.LST > \\OUT\\I01.TXT" "C:\\TICKS.COM > C:\\OUT\\I01.TCK" \
    long_conferences 64000
  for ((i = 0; i < ${#extra_ids[@]}; i++)); do
    id=${extra_ids[$i]}
    mkdir -p "$fixtures/$id"
    # shellcheck disable=SC2086
    (cd "$fixtures/$id" && ${extra_fixtures[$i]})
    mkdir -p "$(extra_folder $i)" && cp -a "$fixtures/$id/." "$(extra_folder $i)/"
    cp -a "$fixtures/$id" "$host/$id"
  done
  printf 'Not enough memory to start\r\n' > "$work/small-block"
}
# The POSIX programs on their copies of this file's rows, as run_posix_cases.
run_posix_extras() { # REAL_PROGRAM PROTECTED_PROGRAM
  local i id program arguments
  extra_posix_status=()
  for ((i = 0; i < ${#extra_ids[@]}; i++)); do
    id=${extra_ids[$i]} program=$1
    [ "${extra_programs[$i]}" = NAMEFITX ] && program=$2
    # The arguments its batch lines give the program.
    arguments=$(sed -n "s/.*${extra_programs[$i]}\.COM \([^>|]*[^ >|]\).*/\1/p" <<< "${extra_lines[$i]}")
    # shellcheck disable=SC2086
    (cd "$host/$id" && exec "$program" $arguments > "$work/$id.posix")
    extra_posix_status+=($?)
  done
}
