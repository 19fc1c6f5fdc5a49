#!/usr/bin/env bash
# The DOS programs on a real DOS kernel: FreeDOS booted by qemu (TCG), one
# session per configuration of memory managers and DPMI hosts, each running
# the shared table of cases from a FAT hard disk, compared byte for byte
# (console, status, every file of the case's folder) with the POSIX programs.
# Beyond the table: read and write errors injected by qemu's blkdebug (150+,
# the former CONTROL.ALT kept, nothing left, no prompt), Ctrl-C sent by the
# monitor with BREAK ON and OFF (255, the former kept, nothing left), and
# after every case PROBE.COM's figures (vector table, free conventional
# memory, XMS free) as before it: nothing leaks.
#
# Cases listed in known_failing below are run and shown, but fail the test
# only when they are not listed: delete a line once its fix has landed.
#
# Usage: freedos.sh SOURCE_DIR DOS_DIR REAL_PROGRAM PROTECTED_PROGRAM [REPORT]
# FREEDOS_CONFIGS picks sessions by name (e.g. "bare hdpmi32"); all by default.
# FREEDOS_KEEP=1 keeps the work folder (disks, serial and monitor logs).
# DOS_LAB (default: the shared/dos-lab folder beside the checkout) holds the
# FreeDOS floppy, the memory managers and the DPMI hosts.
set -u
source_dir=$(realpath "$1") dos_dir=$(realpath "$2") real=$(realpath "$3") protected=$(realpath "$4")
report=${5:-}
skip=77
PATH=$PATH:/usr/sbin:/sbin  # mkfs.fat

lab=${DOS_LAB:-}
if [ -z "$lab" ]; then
  for candidate in "$source_dir/../shared/dos-lab" "$source_dir/../../shared/dos-lab"; do
    [ -d "$candidate" ] && lab=$candidate && break
  done
fi
missing=""
for need in qemu-system-i386:qemu-system-x86 mcopy:mtools mshowfat:mtools mkfs.fat:dosfstools; do
  command -v "${need%%:*}" > /dev/null 2>&1 || case "$missing " in *" ${need#*:} "*) ;; *) missing+=" ${need#*:}" ;; esac
done
[ -n "$lab" ] && [ -f "$lab/FREEDOS.IMG" ] || missing+=" ../shared/dos-lab (the FreeDOS floppy and the DOS drivers)"
if [ -n "$missing" ]; then
  echo "skipped: the DOS programs on FreeDOS: they need$missing"
  exit $skip
fi
lab=$(realpath "$lab")

work=$(mktemp -d)
if [ -n "${FREEDOS_KEEP:-}" ]; then echo "work folder kept: $work"; else trap 'rm -rf "$work"' EXIT; fi
fixtures=$work/fixtures # each case as it starts
host=$work/host         # the POSIX programs' copies
drive=$work/c           # drive C: of every session, before the sessions
mkdir -p "$fixtures" "$host" "$drive/OUT" "$work/d"
cp "$dos_dir/NAMEFIT.COM" "$dos_dir/NAMEFITX.COM" "$drive/"
for tool in probe quit; do
  cc -m16 -c "$source_dir/tests/dos/$tool.S" -o "$work/$tool.o" &&
    ld -m elf_i386 -Ttext=0x100 -e _start --oformat=binary -o "$drive/${tool^^}.COM" "$work/$tool.o" || exit 1
done

# ---- The configurations: name, title, CONFIG.SYS drivers (| between),
# a resident host AUTOEXEC.BAT loads.
configs=(bare himemx jemmex jemm386 novcpi hdpmi32 hdpmi32-jemmex hdpmi16)
declare -A title drivers resident
title=([bare]="bare boot" [himemx]="HimemX" [jemmex]="JemmEx" [jemm386]="HimemX + Jemm386"
  [novcpi]="HimemX + Jemm386 NOVCPI" [hdpmi32]="HDPMI32 over HimemX" [hdpmi32-jemmex]="HDPMI32 over JemmEx"
  [hdpmi16]="HDPMI16 over HimemX")
drivers=([bare]="" [himemx]="HIMEMX.EXE" [jemmex]="JEMMEX.EXE" [jemm386]="HIMEMX.EXE|JEMM386.EXE"
  [novcpi]="HIMEMX.EXE|JEMM386.EXE NOVCPI" [hdpmi32]="HIMEMX.EXE" [hdpmi32-jemmex]="JEMMEX.EXE" [hdpmi16]="HIMEMX.EXE")
resident=([bare]="" [himemx]="" [jemmex]="" [jemm386]="" [novcpi]="" [hdpmi32]="HDPMI32.EXE -r"
  [hdpmi32-jemmex]="HDPMI32.EXE -r" [hdpmi16]="HDPMI16.EXE -r")
# Conventional memory (paragraphs) the flat mode keeps for itself before
# NAMEFIT.COM's heap: under VCPI the page directory and the first page table,
# IDT and TSS, 4 KiB aligned in one block of 902 paragraphs, and its record.
declare -A mode_memory=([jemmex]=903 [jemm386]=903)
[ -n "${FREEDOS_CONFIGS:-}" ] && read -r -a configs <<< "$FREEDOS_CONFIGS"

# What is known to fail and why: CONFIGURATION|CASE (glob patterns) and the
# reason. These rows are run and shown; only the others can fail the test.
# None today: every row of every session must pass.
known_failing=()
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

# ---- The table's rows that run here.
# shellcheck source=dos_cases.sh
source "$source_dir/tests/dos/dos_cases.sh"
wanted() { # NAME PROGRAM
  case "$1" in
    "read-only CONTROL.ALT") return 1 ;;  # mcopy keeps no attribute; POSIX as root replaces it
    "command tail over 126 bytes") return 1 ;;  # FreeCOM does not run such a line (empty console, status 0)
    "real: "*) case "$1" in *qbbs-synchronet-vert* | *icy_board-pcboard*) return 0 ;; *) return 1 ;; esac ;;
  esac
}
case_copies=("$host" "$drive")
build_case_table
run_posix_cases "$real" "$protected"

# ---- The rows of this runner only: E (read errors, on C:), W (write errors,
# on D:), K (Ctrl-C). Each starts from the sample packet.
extra_ids=() extra_names=() extra_programs=() extra_lines=()
extra() { # ID NAME PROGRAM COMMAND-LINES (| between)
  extra_ids+=("$1") extra_names+=("$2") extra_programs+=("$3") extra_lines+=("$4")
}
case_folder() { # ID: where the case's files are before the sessions
  case "$1" in W*) printf '%s' "$work/d/$1" ;; *) printf '%s' "$drive/$1" ;; esac
}
for program in NAMEFIT NAMEFITX; do
  n=0
  [ $program = NAMEFITX ] && n=1
  extra E0$n "read error on CONFS.LST" $program "CD \\E0$n|\\$program.COM CONFS.LST > \\OUT\\E0$n.TXT"
  extra E1$n "read error on CONTROL.DAT" $program "CD \\E1$n|\\$program.COM CONFS.LST > \\OUT\\E1$n.TXT"
  extra W0$n "write error on the new CONTROL.ALT" $program \
    "D:|CD \\W0$n|C:\\$program.COM CONFS.LST > C:\\OUT\\W0$n.TXT"
done
# A long run each, the key sent once the program shows on the screen:
# 2,000 lines and 32,000 conferences (numbers stay below 32768) for NAMEFIT,
# 12,000 for NAMEFITX (slower at it). Uninterrupted, each takes 6 s to 11 s
# (bare boot) and 7 s to 30 s (with a memory manager or a host) under TCG on
# a quiet machine; the key comes within a second or two of the start.
# The console is the screen, where the program's first line tells the
# watcher that it runs. In a file it would give no such sign (and with BREAK
# OFF DOS would never look for Ctrl-C); on COM1 it meets this FreeDOS's own
# fault: a Ctrl-C that comes while DOS writes to a character device other
# than CON is never taken off the keyboard, and DOS recurses until its stack
# runs out (JemmEx showed exception 0Eh in the kernel; COMMAND.COM's own
# TYPE > COM1 halts the system too).
extra K00 "Ctrl-C, BREAK ON" NAMEFIT "BREAK ON|CD \\K00|\\NAMEFIT.COM CONFS.LST"
extra K01 "Ctrl-C, BREAK ON" NAMEFITX "BREAK ON|CD \\K01|\\NAMEFITX.COM CONFS.LST"
extra K10 "Ctrl-C, BREAK OFF" NAMEFIT "BREAK OFF|CD \\K10|\\NAMEFIT.COM CONFS.LST"
extra K11 "Ctrl-C, BREAK OFF" NAMEFITX "BREAK OFF|CD \\K11|\\NAMEFITX.COM CONFS.LST"
long_conferences() { # COUNT
  awk 'BEGIN { for (i = 0; i < 2000; i++) printf "AREA%04d     Area number %d\r\n", i, i }' > CONFS.LST
  { header $(($1 - 1)); for ((i = 0; i < $1; i++)); do printf '%s\r\nAREA%04d\r\n' $i $((i % 2000)); done; } > CONTROL.DAT
  former
}
for id in "${extra_ids[@]}"; do
  folder=$(case_folder "$id")
  mkdir -p "$folder" "$fixtures/$id"
  case "$id" in
    K?0) (cd "$fixtures/$id" && long_conferences 32000) ;;
    K?1) (cd "$fixtures/$id" && long_conferences 12000) ;;
    *) (cd "$fixtures/$id" && sample) ;;
  esac
  cp -a "$fixtures/$id/." "$folder/"
done
head -n 4 "$work/C00.posix" > "$work/loading-descriptions"

# ---- The disks: one FAT16 partition (type 0Eh) from sector 63, 32 MB.
partitioned_disk() { # IMAGE FOLDER LABEL
  local sectors=65536 le
  truncate -s $((sectors * 512)) "$1"
  le() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
  # shellcheck disable=SC2059
  printf "\\x80\\x01\\x01\\x00\\x0e\\xfe\\xff\\xff$(le 63)$(le $((sectors - 63)))" |
    dd of="$1" bs=1 seek=446 conv=notrunc status=none
  printf '\x55\xaa' | dd of="$1" bs=1 seek=510 conv=notrunc status=none
  mkfs.fat -F 16 -h 63 --offset 63 -n "$3" "$1" $(((sectors - 63) / 2)) > /dev/null &&
    mcopy -s -i "$1@@32256" "$2"/* ::/
}
field() { # IMAGE OFFSET BYTES: a little-endian field of the partition's boot sector
  od -A n -t u"$3" -j $((32256 + $2)) -N "$3" "$1" | tr -d ' '
}
# The image's sectors that hold a file, one a line.
sectors_of() { # IMAGE DOS_PATH
  local per_cluster reserved fats per_fat root_entries first_data range
  per_cluster=$(field "$1" 13 1) reserved=$(field "$1" 14 2) fats=$(field "$1" 16 1)
  root_entries=$(field "$1" 17 2) per_fat=$(field "$1" 22 2)
  first_data=$((63 + reserved + fats * per_fat + root_entries * 32 / 512))
  for range in $(mshowfat -i "$1@@32256" "::$2" | grep -o '<[0-9-]*>' | tr -d '<>'); do
    seq $((first_data + (${range%-*} - 2) * per_cluster)) $((first_data + (${range#*-} - 1) * per_cluster - 1))
  done
}
# The first sector of the first free clusters, after every file of the image.
free_sectors() { # IMAGE COUNT
  local per_cluster reserved fats per_fat root_entries first_data last
  per_cluster=$(field "$1" 13 1) reserved=$(field "$1" 14 2) fats=$(field "$1" 16 1)
  root_entries=$(field "$1" 17 2) per_fat=$(field "$1" 22 2)
  first_data=$((63 + reserved + fats * per_fat + root_entries * 32 / 512))
  last=$(mdir -/ -b -i "$1@@32256" :: | while read -r path; do mshowfat -i "$1@@32256" "$path"; done |
    grep -o '[0-9]*>' | tr -d '>' | sort -n | tail -1)
  seq $((first_data + (last - 1) * per_cluster)) "$per_cluster" $((first_data + (last + $2 - 2) * per_cluster))
}
partitioned_disk "$work/C.IMG" "$drive" NAMEFIT || exit 1
partitioned_disk "$work/D.IMG" "$work/d" ERRORS || exit 1
rule() { # EVENT SECTOR
  printf '[inject-error]\nevent = "%s"\nerrno = "5"\nsector = "%s"\n\n' "$1" "$2"
}
{
  for sector in $(sectors_of "$work/C.IMG" /E00/CONFS.LST; sectors_of "$work/C.IMG" /E01/CONFS.LST;
    sectors_of "$work/C.IMG" /E10/CONTROL.DAT; sectors_of "$work/C.IMG" /E11/CONTROL.DAT); do
    rule read_aio "$sector"
  done
} > "$work/c.blkdebug"
for sector in $(free_sectors "$work/D.IMG" 64); do rule write_aio "$sector"; done > "$work/d.blkdebug"

# ---- One session: its own copies of the floppy and the disks; AUTOEXEC.BAT
# runs every case, then QUIT.COM ends qemu. The batch file writes a cue to
# COM1 (serial.txt) before each case; in a K case the monitor sends Ctrl-C
# once the program has begun, unless the case has ended by then.
dos_lines() { sed 's/$/\r/'; }
batch_for() { # CONFIGURATION
  local i id line
  echo "@ECHO OFF"
  echo "C:"
  [ -n "${resident[$1]}" ] && echo "A:\\${resident[$1]} > \\OUT\\HOST.TXT"
  echo "\\PROBE.COM > \\OUT\\BASE.PRB"
  for ((i = 0; i < count; i++)); do
    id=$(printf 'C%02d' $i)
    target="\\OUT\\$id.TXT"
    [ "${consoles[$i]}" = NUL ] && target=NUL
    echo "ECHO $id > COM1"
    echo "CD \\$id"
    echo "\\${programs[$i]}.COM ${arguments[$i]} > $target"
    echo "ECHO %ERRORLEVEL% > \\OUT\\$id.ST"
    echo "CD \\"
    echo "\\PROBE.COM > \\OUT\\$id.PRB"
  done
  for ((i = 0; i < ${#extra_ids[@]}; i++)); do
    id=${extra_ids[$i]}
    echo "CLS"  # what the screen shows from here on is this case's
    echo "ECHO $id > COM1"
    tr '|' '\n' <<< "${extra_lines[$i]}"
    echo "ECHO %ERRORLEVEL% > C:\\OUT\\$id.ST"
    echo "ECHO $id ended > COM1"
    echo "C:"
    echo "CD \\"
    echo "\\PROBE.COM > \\OUT\\$id.PRB"
  done
  echo "ECHO end > COM1"
  echo "\\QUIT.COM"
}
config_sys_for() { # CONFIGURATION
  local driver
  echo "FILES=20"
  echo "BUFFERS=20"
  echo "DOS=HIGH"
  IFS='|' read -r -a list <<< "${drivers[$1]}"
  for driver in "${list[@]}"; do echo "DEVICE=A:\\$driver"; done
  echo "SHELL=A:\\COMMAND.COM /E:512 /P"
}
# The text screen (80 by 25 at B800:0), read through the monitor: a row a
# line, blank rows left out.
screen_text() { # MONITOR_FD MONITOR_LOG
  local from
  from=$(($(stat -c %s "$2") + 1))
  echo 'xp /2000hx 0xb8000' >&"$1" 2> /dev/null
  sleep 1
  tail -c +$from "$2" | tr -d '\r' | awk '
    function hex(s,  i, v) { v = 0; for (i = 3; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    /^[0-9a-f]+: / { for (f = 2; f <= NF; f++) { c = hex($f) % 256; if (c < 32 || c > 126) c = 32; row = row sprintf("%c", c)
      if (++n % 80 == 0) { sub(/ +$/, "", row); if (row != "") print row; row = "" } } }'
}
# A prompt waits on the screen's last row: DOS's critical-error question or
# the shell's "Terminate batch file '...' (Yes/No/All) ?". Noted against the
# case under way and answered (Fail, No), so that the session goes on.
answer_prompt() { # MONITOR_FD MONITOR_LOG CASE PROMPTS_FILE
  local prompt
  prompt=$(screen_text "$1" "$2" | tail -n 1 | grep -E '(\(F\)ail|Fail|\(Y/N\)|\(Yes/No/All\)) ?\?? *$')
  [ -n "$prompt" ] || return
  grep -qxF "$3: $prompt" "$4" 2> /dev/null && return
  echo "$3: $prompt" >> "$4"
  case "$prompt" in *ail*) echo "sendkey f" >&"$1" ;; *) echo "sendkey n" >&"$1" ;; esac
}
# Where a program must refuse to start: the word its one line names.
expected_refusal() { # CONFIGURATION PROGRAM
  case "$1/$2" in
    novcpi/*) printf NOVCPI ;;
    bare/NAMEFITX) printf 'XMS driver' ;;
  esac
}
# A program that must refuse gets no Ctrl-C: its run ends at once, and the
# key would reach the shell instead.
refusing_case() { # CONFIGURATION CUE
  local i
  for ((i = 0; i < ${#extra_ids[@]}; i++)); do
    [ "${extra_ids[$i]}" = "$2" ] && [ -n "$(expected_refusal "$1" "${extra_programs[$i]}")" ] && return 0
  done
  return 1
}
# The K case's program has begun: its handler is armed before it writes its
# first line, and a Ctrl-C is its. The screen was cleared before the cue, so
# whatever it shows is the program's (its first lines soon scroll away under
# the dots); an answer the monitor gives late only delays the key.
program_begun() { # MONITOR_FD MONITOR_LOG
  screen_text "$1" "$2" | grep -q '[^ ]'
}
session() { # CONFIGURATION
  local name=$1 dir=$work/session-$1 fd started last_change last_look=0 size cue last_cue="" handled="" waiting=""
  local timeout=900 stall=300
  mkdir -p "$dir"
  cp "$lab/FREEDOS.IMG" "$dir/A.IMG" && chmod u+w "$dir/A.IMG"
  cp --sparse=always "$work/C.IMG" "$dir/C.IMG"
  cp --sparse=always "$work/D.IMG" "$dir/D.IMG"
  config_sys_for "$name" | dos_lines > "$dir/CONFIG.SYS"
  batch_for "$name" | dos_lines > "$dir/AUTOEXEC.BAT"
  mcopy -o -i "$dir/A.IMG" "$dir/CONFIG.SYS" "$dir/AUTOEXEC.BAT" "$lab"/*.EXE ::/ || return 1
  mkfifo "$dir/monitor"
  : > "$dir/serial.txt"
  timeout -k 5 $timeout qemu-system-i386 -accel tcg -m 32 -display none -boot a \
    -drive file="$dir/A.IMG",format=raw,if=floppy \
    -drive file="blkdebug:$work/c.blkdebug:$dir/C.IMG",format=raw,if=ide,index=0,rerror=report,werror=report \
    -drive file="blkdebug:$work/d.blkdebug:$dir/D.IMG",format=raw,if=ide,index=1,rerror=report,werror=report \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -serial file:"$dir/serial.txt" \
    -monitor stdio < "$dir/monitor" > "$dir/monitor.log" 2>&1 &
  local qemu=$!
  exec {fd}> "$dir/monitor"
  started=$SECONDS last_change=$SECONDS size=0
  while kill -0 $qemu 2> /dev/null; do
    sleep 0.5
    if [ "$(stat -c %s "$dir/serial.txt")" != "$size" ]; then size=$(stat -c %s "$dir/serial.txt") last_change=$SECONDS; fi
    cue=$(tr -d '\r' < "$dir/serial.txt" | sed 's/ *$//' | tail -n 1)
    [ "$cue" = "$last_cue" ] || { echo "$((SECONDS - started)) $cue" >> "$dir/cues"; last_cue=$cue; }
    case "$cue" in
      K??)
        case " $handled " in *" $cue "*) ;; *)
          handled+=" $cue"
          refusing_case "$name" "$cue" || waiting=$cue
          ;;
        esac ;;
    esac
    if [ -n "$waiting" ]; then
      if [ "$cue" != "$waiting" ]; then
        waiting=""  # ended before it began: judged as it is
      elif program_begun "$fd" "$dir/monitor.log"; then
        echo "sendkey ctrl-c" >&"$fd"
        echo "$((SECONDS - started)) key" >> "$dir/cues"
        waiting=""
      fi
    fi
    if ((SECONDS - last_change >= 4 && SECONDS - last_look >= 4)); then  # quiet: is a prompt waiting?
      last_look=$SECONDS
      answer_prompt "$fd" "$dir/monitor.log" "${cue%% *}" "$dir/prompts.txt"
    fi
    if ((SECONDS - last_change > stall)); then
      { echo "stalled after: $cue"; screen_text "$fd" "$dir/monitor.log"; } > "$dir/stall.txt"
      echo quit >&"$fd"
      break
    fi
  done
  wait $qemu
  echo $? > "$dir/qemu.status"
  exec {fd}>&-
  echo $((SECONDS - started)) > "$dir/seconds"
  mkdir -p "$dir/c" "$dir/d"
  mcopy -s -n -i "$dir/C.IMG@@32256" ::/ "$dir/c/" 2> /dev/null
  mcopy -s -n -i "$dir/D.IMG@@32256" ::/ "$dir/d/" 2> /dev/null
}

begun=$SECONDS
# As many sessions at once as there are processors: each is one TCG thread,
# and one that shares its processor only runs slower.
at_once=$(nproc 2> /dev/null || echo 2)
for name in "${configs[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n; done
  session "$name" &
done
wait
elapsed=$((SECONDS - begun))

# ---- Judging.
probe_problems() { # BEFORE AFTER: what a case changed
  local before after problems="" field
  before=$(tr -d '\r' < "$1" 2> /dev/null) after=$(tr -d '\r' < "$2" 2> /dev/null)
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
status_of() { tr -d '\r\n ' < "$1" 2> /dev/null || echo none; }
# A case that ends with a report: its status, its files as they started.
report_problems() { # DIRECTORY FIXTURE STATUS LOW HIGH CONSOLE PREFIX
  local problems=""
  [ "$3" -ge "$4" ] 2> /dev/null && [ "$3" -le "$5" ] || problems+=" status;"
  problems+=$(differences "$1" /dev/null "$3" "$2" NUL "$3")
  if [ -n "$6" ]; then
    local length
    length=$(stat -c %s "$7")
    head -c "$length" "$6" 2> /dev/null | cmp -s - "$7" || problems+=" console;"
    tail -n 1 "$6" 2> /dev/null | tr -d '\r' | grep -Eq "Runtime error $3 at [0-9A-F]{4}:[0-9A-F]{4}\.$" ||
      problems+=" report;"
  fi
  printf '%s' "$problems"
}
refusal_problems() { # DIRECTORY FIXTURE STATUS CONSOLE (none when not captured) WORD
  local problems=""
  [ "$3" = 254 ] || problems+=" status;"
  if [ -n "$4" ] && ! { [ "$(grep -c . "$4")" = 1 ] && grep -q "$5" "$4"; }; then
    problems+=" console: $(head -n 1 "$4" | tr -d '\r');"
  fi
  problems+=$(differences "$1" /dev/null "$3" "$2" NUL "$3")
  printf '%s' "$problems"
}

failed=0 passing_listed=0
declare -A cell
row_keys=() row_titles=()
judge() { # CONFIGURATION KEY TITLE EXPECTED STATUS PROBLEMS
  local reason verdict line
  reason=$(known_failing_reason "$1" "$3")
  if [ -z "$6" ]; then
    verdict=pass
    [ -n "$reason" ] && verdict="pass (listed as known failing $reason)" passing_listed=$((passing_listed + 1))
  elif [ -n "$reason" ]; then
    verdict="known failing $reason"
  else
    verdict=FAIL failed=1
  fi
  line="FreeDOS ${title[$1]}: $3: $verdict"
  [ -n "$6" ] && line+=" (expected $4; got $5:$6)"
  echo "$line"
  local short=pass
  [ -n "$6" ] && short="$([ -n "$reason" ] && echo known || echo FAIL): $5;$6"
  cell[$1/$2]=$short
  case " ${row_keys[*]} " in *" $2 "*) ;; *) row_keys+=("$2") row_titles+=("$3") ;; esac
}

for name in "${configs[@]}"; do
  dir=$work/session-$name
  out=$dir/c/OUT
  # Under a DPMI host the client's host data (1687h's SI paragraphs) and its
  # block's record.
  host_data=$(grep -o 'DPMI=[0-9A-F]*' "$out/BASE.PRB" 2> /dev/null | cut -d= -f2)
  [ -n "$host_data" ] && [ $((0x$host_data)) -gt 0 ] && mode_memory[$name]=$((0x$host_data + 1))
  if [ -s "$dir/stall.txt" ]; then
    echo "FreeDOS ${title[$name]}: the session stalled; the screen:"
    sed 's/^/  /' "$dir/stall.txt"
  elif [ "$(cat "$dir/qemu.status")" != 1 ]; then
    echo "FreeDOS ${title[$name]}: qemu ended with $(cat "$dir/qemu.status") (1 expected, from QUIT.COM)"
  fi
  before=$out/BASE.PRB
  block=$((0x$(grep -o 'BLOCK=[0-9A-F]*' "$before" 2> /dev/null | cut -d= -f2 || echo 0)))
  guard_line=$(guard_line_for "$((block - ${mode_memory[$name]:-0}))" "$dos_dir")
  echo "$guard_line" > "$dir/guard"
  for ((i = 0; i < count; i++)); do
    id=$(printf 'C%02d' $i)
    status=$(status_of "$out/$id.ST")
    expected=$work/$id.posix expected_text="${posix_status[$i]} and the POSIX files and console"
    console=$out/$id.TXT
    [ "${consoles[$i]}" = NUL ] && expected=NUL console=/dev/null
    if [ "${names[$i]}" = "memory guard, 40-byte lines" ]; then
      expected=$work/$id.freedos-$name
      sed "s/loading line: [0-9]*/loading line: $guard_line/" "$work/$id.posix" > "$expected"
      expected_text+=" (guard at line $guard_line)"
    fi
    word=$(expected_refusal "$name" "${programs[$i]}")
    if [ -n "$word" ]; then
      refusal_console=$console
      [ "${consoles[$i]}" = NUL ] && refusal_console=""
      problems=$(refusal_problems "$dir/c/$id" "$fixtures/$id" "$status" "$refusal_console" "$word")
      expected_text="254, one line naming $word, nothing changed"
    else
      problems=$(differences "$dir/c/$id" "$console" "$status" "$host/$id" "$expected" "${posix_status[$i]}")
    fi
    problems+=$(probe_problems "$before" "$out/$id.PRB")$(prompt_problems "$dir" "$id")
    before=$out/$id.PRB
    judge "$name" "$id" "${names[$i]} (${programs[$i]})" "$expected_text" "$status" "$problems"
  done
  for ((i = 0; i < ${#extra_ids[@]}; i++)); do
    id=${extra_ids[$i]}
    status=$(status_of "$out/$id.ST")
    folder=$dir/c/$id
    [[ $id == W* ]] && folder=$dir/d/$id
    case "$id" in
      K*) low=255 high=255 console="" expected_text="255, the former CONTROL.ALT kept, nothing left" ;;
      *) low=150 high=181 console=$out/$id.TXT expected_text="150-181 with its report, the former CONTROL.ALT kept, nothing left" ;;
    esac
    word=$(expected_refusal "$name" "${extra_programs[$i]}")
    if [ -n "$word" ]; then
      problems=$(refusal_problems "$folder" "$fixtures/$id" "$status" "$console" "$word")
      expected_text="254, one line naming $word, nothing changed"
    else
      problems=$(report_problems "$folder" "$fixtures/$id" "$status" $low $high "$console" "$work/loading-descriptions")
    fi
    # When a Ctrl-C case goes wrong, when its cue, its key and its end came (seconds into the session).
    [[ $id == K* && -n "$problems" ]] && problems+=" timing: $(grep -E -A2 "^[0-9]+ $id( ended)?\$" "$dir/cues" | tr '\n' ' ');"
    problems+=$(probe_problems "$before" "$out/$id.PRB")$(prompt_problems "$dir" "$id")
    before=$out/$id.PRB
    judge "$name" "$id" "${extra_names[$i]} (${extra_programs[$i]})" "$expected_text" "$status" "$problems"
  done
done

# ---- The table for the closing note: a row per case, a column per session.
{
  printf '| case |'
  for name in "${configs[@]}"; do printf ' %s |' "${title[$name]}"; done
  printf '\n|---|'
  for name in "${configs[@]}"; do printf -- '---|'; done
  printf '\n'
  for ((r = 0; r < ${#row_keys[@]}; r++)); do
    printf '| %s |' "${row_titles[$r]}"
    for name in "${configs[@]}"; do printf ' %s |' "${cell[$name/${row_keys[$r]}]:-not run}"; done
    printf '\n'
  done
  echo
  echo "pass: as the POSIX programs (or as expected) and nothing leaked; FAIL: a case that must pass;" \
    "known: listed as known failing (the reasons below); each followed by the status and what differed." \
    "Where a program must refuse (NAMEFITX on a bare boot: no XMS driver; every case under NOVCPI)," \
    "pass means 254, one line naming the cause, nothing changed."
  for entry in "${known_failing[@]}"; do echo "- known failing, ${entry%%|*} / $(cut -d'|' -f2 <<< "$entry"): ${entry##*|}"; done
  echo
  echo "| session | seconds | PROBE.COM at the start | NAMEFIT.COM's guard line (40-byte lines) |"
  echo "|---|---|---|---|"
  for name in "${configs[@]}"; do
    dir=$work/session-$name
    printf '| %s | %s | %s | %s |\n' "${title[$name]}" "$(cat "$dir/seconds")" \
      "$(tr -d '\r\n' < "$dir/c/OUT/BASE.PRB" 2> /dev/null)" "$(cat "$dir/guard")"
  done
  echo
  echo "All sessions, $at_once at a time, under TCG: $elapsed s."
} > "$work/summary"
[ $passing_listed = 0 ] ||
  echo "FreeDOS: $passing_listed cases listed as known failing pass: delete the lines of known_failing that no longer fail"
echo "FreeDOS sessions: $elapsed s in all; the table in ${report:-(no report file)}"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
