#!/usr/bin/env bash
# The DOS programs against the POSIX programs on the same files, case by case:
# console bytes, exit status and every file of the case's directory, byte for
# byte. Two machines run the table:
# - dosbox, DOS itself: one headless session, the console redirected inside
#   DOS, the status through an IF ERRORLEVEL chain (dosbox does not expand
#   %ERRORLEVEL%); it enforces no segment limits;
# - where KVM is usable, real mode under KVM, with DOS's services played by
#   kvm_dos: segment limits are enforced there.
#
# Usage: dos_end_to_end.sh SOURCE_DIR DOS_DIR REAL_PROGRAM PROTECTED_PROGRAM KVM_DOS [REPORT]
# REALDATA (default: the shared/realdata folder beside the checkout) holds real
# packets; their rows are skipped when it is absent.
set -u
source_dir=$(realpath "$1") dos_dir=$(realpath "$2") real=$(realpath "$3") protected=$(realpath "$4")
kvm_dos=$(realpath -e "$5" 2> /dev/null || echo none) report=${6:-}
skip=77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixtures=$work/fixtures # each case as it starts
host=$work/host         # the POSIX programs' copies
drive=$work/c           # drive C: of the dosbox session
kvm=$work/kvm           # the processor's copies
mkdir -p "$fixtures" "$host" "$drive/OUT" "$kvm"
cp "$dos_dir/NAMEFIT.COM" "$dos_dir/NAMEFITX.COM" "$drive/"

# FREEMEM.COM prints the size of the memory block a .COM gets: the largest there is.
cc -m16 -c "$source_dir/tests/dos/freemem.S" -o "$work/freemem.o" &&
  ld -m elf_i386 -Ttext=0x100 -e _start --oformat=binary -o "$drive/FREEMEM.COM" "$work/freemem.o" || exit 1

have_dosbox=no have_kvm=no
command -v dosbox > /dev/null 2>&1 && have_dosbox=yes
[ -x "$kvm_dos" ] && (cd "$work" && "$kvm_dos" "$drive/FREEMEM.COM" > /dev/null 2>&1) && have_kvm=yes
# A skipped part is one "skipped: " line, which `make test` shows (tests/skip_notes.sh).
[ $have_dosbox = yes ] || echo "skipped: the dosbox rows: they need the package dosbox"
[ $have_kvm = yes ] || echo "skipped: the KVM rows: no usable /dev/kvm"
if [ $have_dosbox = no ] && [ $have_kvm = no ]; then exit $skip; fi

# shellcheck source=dos_cases.sh
source "$source_dir/tests/dos/dos_cases.sh"
build_case_table "dosbox kvm" "$host" "$drive" "$kvm"

# ---- The POSIX programs.
run_posix_cases "$host" "$real" "$protected"

# ---- dosbox: one batch file runs every case; STATUS.BAT writes the status.
if [ $have_dosbox = yes ]; then
  {
    echo "@ECHO OFF"
    for n in $(seq 255 -1 1); do echo "IF ERRORLEVEL $n GOTO E$n"; done
    echo "ECHO 0 >%1"
    echo "GOTO END"
    for n in $(seq 255 -1 1); do printf ':E%s\nECHO %s >%%1\nGOTO END\n' $n $n; done
    echo ":END"
  } | sed 's/$/\r/' > "$drive/STATUS.BAT"
  {
    echo "@ECHO OFF"
    echo "\\FREEMEM.COM > \\OUT\\FREEMEM.TXT"
    for ((i = 0; i < count; i++)); do
      runs_on dosbox $i || continue
      id=$(printf 'C%02d' $i)
      target="\\OUT\\$id.TXT"
      [ "${consoles[$i]}" = NUL ] && target=NUL
      echo "CD \\$id"
      echo "\\${programs[$i]}.COM ${arguments[$i]} > $target"
      echo "CALL \\STATUS.BAT \\OUT\\$id.ST"
    done
    echo "CD \\"
    # The full disk: the case's files on drive A:, a floppy image, and the run there.
    echo "COPY \\FULL\\*.* A:\\ > NUL"
    echo "DIR A:\\ > \\OUT\\BEFORE.TXT"
    echo "A:"
    echo "C:\\NAMEFIT.COM CONFS.LST > C:\\OUT\\FULL.TXT"
    echo "CALL C:\\STATUS.BAT C:\\OUT\\FULL.ST"
    echo "C:"
    echo "DIR A:\\ > \\OUT\\AFTER.TXT"
    echo "COPY A:\\CONTROL.ALT \\OUT\\FULL.ALT > NUL"
    # DOS 2.11, as dosbox reports it on request.
    echo "CD \\OLDDOS"
    echo "VER SET 2 11"
    echo "\\NAMEFIT.COM CONFS.LST > \\OUT\\OLDDOS.TXT"
    echo "CALL \\STATUS.BAT \\OUT\\OLDDOS.ST"
    echo "VER SET 5 0"
    echo "CD \\"
  } | sed 's/$/\r/' > "$drive/RUN.BAT"
  cp -a "$fixtures/C00" "$drive/OLDDOS"
  mkdir -p "$drive/FULL" "$host/FULL"
  (cd "$drive/FULL" && big_output) && cp -a "$drive/FULL/." "$host/FULL/"
  blank_floppy "$work/floppy.img"
  # Without an XMS driver NAMEFITX refuses to run: a second session.
  printf '@ECHO OFF\r\n\\NAMEFITX.COM CONFS.LST > \\OUT\\NOXMS.TXT\r\nCALL \\STATUS.BAT \\OUT\\NOXMS.ST\r\n' \
    > "$drive/NOXMS.BAT"

  conf() { # XMS
    printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n'
    printf '[gus]\ngus=false\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n'
    printf '[dosbox]\nmemsize=32\n[dos]\nxms=%s\n' "$1"
  }
  session() { # XMS BATCH; a hung DOS program makes dosbox ignore SIGTERM: hence -k
    conf "$1" > "$work/dosbox.conf"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 300 \
      dosbox -conf "$work/dosbox.conf" -c "mount c $drive" -c "imgmount a $work/floppy.img -t floppy" -c "c:" \
      -c "CALL $2" -c "exit" > "$work/dosbox.log" 2>&1 ||
      { echo "dosbox failed or hung:"; cat "$work/dosbox.log"; exit 1; }
  }
  session true RUN.BAT
  session false NOXMS.BAT
fi

# ---- KVM: each case under kvm_dos, with the POSIX heap's size, side by side.
if [ $have_kvm = yes ]; then
  for ((i = 0; i < count; i++)); do
    runs_on kvm $i || continue
    id=$(printf 'C%02d' $i)
    console=$work/$id.kvm
    [ "${consoles[$i]}" = NUL ] && console=/dev/null
    xms=() tail=()
    [ "${programs[$i]}" = NAMEFITX ] && xms=(--xms)
    [ -n "${kvm_options[$i]}" ] && xms=("${kvm_options[$i]}")
    [ -n "${arguments[$i]}" ] && tail=("${arguments[$i]}") # one piece: kvm_dos puts it in the tail as it is
    (
      cd "$kvm/$id" && "$kvm_dos" --free 589824 "${xms[@]}" "$dos_dir/${programs[$i]}.COM" "${tail[@]}" > "$console"
      echo $? > "$work/$id.kvmstatus"
    ) &
  done
  cp -a "$fixtures/C00" "$kvm/NOXMS"
  (
    cd "$kvm/NOXMS" && "$kvm_dos" "$dos_dir/NAMEFITX.COM" CONFS.LST > "$work/noxms.kvm"
    echo $? > "$work/noxms.kvmstatus"
  ) &
  wait
  kvm_noxms=$(cat "$work/noxms.kvmstatus")
fi

# ---- Comparing.
image_paragraphs=$(image_paragraphs_of "$dos_dir/NAMEFIT.elf")
if [ $have_dosbox = yes ]; then
  block=$(tr -d '\r\n ' < "$drive/OUT/FREEMEM.TXT")
  free_memory=$(heap_bytes_for "$block" "$dos_dir")
  guard_line=$(guard_line_for "$block" "$dos_dir")
fi

# The console of a refused create: the POSIX run on the row's files with a
# folder where CONTROL.ALT was.
refused_create_console() { # ROW OUTPUT
  local folder=$work/refused-$1 program=$real
  [ "${programs[$1]}" = NAMEFITX ] && program=$protected
  cp -a "$fixtures/$(printf 'C%02d' "$1")" "$folder"
  rm -f "$folder/CONTROL.ALT" && mkdir "$folder/CONTROL.ALT"
  # shellcheck disable=SC2086
  (cd "$folder" && exec "$program" ${posix_arguments[$1]} > "$2")
}

failed=0
results=$work/results
printf '| case | program | expected | POSIX | dosbox | KVM | note |\n|---|---|---|---|---|---|---|\n' > "$results"
for ((i = 0; i < count; i++)); do
  id=$(printf 'C%02d' $i)
  expected=$work/$id.posix
  [ "${consoles[$i]}" = NUL ] && expected=NUL
  dosbox_result="not run" kvm_result="not run"
  if [ $have_dosbox = yes ] && runs_on dosbox $i; then
    dos_expected=$expected
    if [ "${expects[$i]}" = guard ]; then
      dos_expected=$work/$id.dosbox-expected
      guard_console $i "$guard_line" "$dos_expected"
    fi
    console=$drive/OUT/$id.TXT
    [ "${consoles[$i]}" = NUL ] && console=/dev/null
    status=$(tr -d '\r\n ' < "$drive/OUT/$id.ST" 2> /dev/null || echo none)
    dosbox_result=$(verdict "$status" \
      "$(differences "$drive/$id" "$console" "$status" "$host/$id" "$dos_expected" "${posix_status[$i]}")")
  fi
  if [ $have_kvm = yes ] && runs_on kvm $i; then
    kvm_status=$(cat "$work/$id.kvmstatus")
    kvm_expected=$expected kvm_directory=$host/$id kvm_expected_status=${posix_status[$i]}
    # The guard needs nothing here: kvm_dos gives NAMEFIT.COM the POSIX heap.
    if [ "${expects[$i]}" = read-only ]; then
      kvm_expected=$work/$id.refused kvm_directory=$fixtures/$id kvm_expected_status=99
      refused_create_console $i "$kvm_expected"
    fi
    console=$work/$id.kvm
    [ "${consoles[$i]}" = NUL ] && console=/dev/null
    kvm_result=$(verdict "$kvm_status" \
      "$(differences "$kvm/$id" "$console" "$kvm_status" "$kvm_directory" "$kvm_expected" "$kvm_expected_status")")
  fi
  case "$dosbox_result$kvm_result" in *DIFFERS*) failed=1 ;; esac
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" "${programs[$i]}" "${expects[$i]}" \
    "${posix_status[$i]}" "$dosbox_result" "$kvm_result" "${notes[$i]}" >> "$results"
done

# ---- The handlers, under KVM only: kvm_dos raises int 23h and int 24h
# the way DOS does (dosbox raises neither). Each starts from the sample packet.
# Expected: the console of the sample's POSIX run (or its first lines) and,
# for a run-time error, one report line after it; the files as named.
handler_row() { # NAME PROGRAM OPTIONS STATUS EXPECTED_DIRECTORY PREFIX_FILE REPORT_PATTERN NOTE
  local id=H$((handler_rows++)) result="not run" problems="" length xms=()
  if [ $have_kvm = yes ]; then
    cp -a "$fixtures/$sample_real" "$kvm/$id"
    [ "$2" = NAMEFITX ] && xms=(--xms)
    # shellcheck disable=SC2086
    (cd "$kvm/$id" && "$kvm_dos" "${xms[@]}" $3 "$dos_dir/$2.COM" CONFS.LST > "$work/$id.kvm")
    local status=$?
    length=$(stat -c %s "$6")
    head -c "$length" "$work/$id.kvm" | cmp -s - "$6" || problems+=" console;"
    if [ -n "$7" ]; then
      tail -c +$((length + 1)) "$work/$id.kvm" | tr -d '\r' | grep -Eqx "$7" || problems+=" report;"
    else
      [ "$(stat -c %s "$work/$id.kvm")" = "$length" ] || problems+=" console;"
    fi
    problems+=$(differences "$kvm/$id" /dev/null "$status" "$5" NUL "$4")
    result=$(verdict "$status" "$problems")
  fi
  case "$result" in *DIFFERS*) failed=1 ;; esac
  printf '| %s | %s | %s | - | %s | %s | %s |\n' "$1" "$2" "$4" "$not_dosbox" "$result" "$8" >> "$results"
}
not_dosbox="not run: dosbox raises no int 23h or 24h"
handler_rows=0
sample_real=C00 sample_protected=C01  # the first two rows
head -n 4 "$work/$sample_real.posix" > "$work/loading-descriptions"
handler_row "Ctrl-C at the commit of CONTROL.ALT" NAMEFIT "--break-on 68" 255 "$fixtures/$sample_real" \
  "$work/$sample_real.posix" "" "real mode: the way out inside the call; the new file deleted, the former kept"
handler_row "Ctrl-C at the commit of CONTROL.ALT" NAMEFITX "--break-on 68" 255 "$fixtures/$sample_protected" \
  "$work/$sample_protected.posix" "" \
  "protected mode: noted, taken before the renames; the new file deleted, the former kept"
handler_row "critical error reading CONFS.LST (drive not ready, 2)" NAMEFIT "--critical-on 3F:2" 152 \
  "$fixtures/$sample_real" "$work/loading-descriptions" "Runtime error 152 at 0000:2[0-9A-F]{3}\\." \
  "int 24h answers Fail without asking; 150 + 2"
handler_row "critical error at the commit of CONTROL.ALT (general failure, 0Ch)" NAMEFITX "--critical-on 68:C" 162 \
  "$fixtures/$sample_protected" "$work/$sample_protected.posix" "Runtime error 162 at 0001:4[0-9A-F]{3}\\." \
  "150 + 12; the new file deleted, the former kept"

# What DOS does around the program, under KVM only: kvm_dos plays it, and at
# the end checks that the XMS block, its lock, A20, every interrupt vector and
# the next memory block are as before (else 248 or 245).
not_dosbox="not run: kvm_dos plays this DOS"
printf 'DOS 3.0 or later required\r\n' > "$work/old-dos"
printf 'Not enough memory to start\r\n' > "$work/small-block"
: > "$work/nothing"
{ head -n 5 "$work/$sample_real.posix"; printf ' \376 Creating CONTROL.ALT ...'; } > "$work/reading-control"
cp -a "$fixtures/$sample_real" "$work/new-file-left"
cp "$host/$sample_real/CONTROL.ALT" "$work/new-file-left/NF000001"
report152='Runtime error 152 at 0000:2[0-9A-F]{3}\.'
handler_row "DOS 2.11" NAMEFIT "--dos-version 2" 254 "$fixtures/$sample_real" "$work/old-dos" "" \
  "one line, nothing touched"
handler_row "DOS 2.11" NAMEFITX "--dos-version 2" 254 "$fixtures/$sample_protected" "$work/old-dos" "" \
  "one line, nothing touched"
# A block that holds the program's file after its PSP, but not all the
# memory it keeps for itself (BSS and stack), as a shell-out may leave.
short_block() { # PROGRAM
  local file kept
  file=$(stat -c %s "$dos_dir/$1.COM")
  kept=$(($(image_paragraphs_of "$dos_dir/$1.elf") * 16))
  echo $(((256 + file + kept) / 2))
}
for program in NAMEFIT NAMEFITX; do
  block=$(short_block $program) sample_fixture=$fixtures/$sample_real
  [ $program = NAMEFITX ] && sample_fixture=$fixtures/$sample_protected
  handler_row "started in a block too small for its stack (a shell-out)" $program "--block $block" 254 \
    "$sample_fixture" "$work/small-block" "" \
    "$block bytes: refused before the stack or the BSS is touched; the next block intact"
done
handler_row "read error on CONFS.LST, carry clear (FreeDOS)" NAMEFIT "--critical-on 3F:2 --fail-clears-carry" 152 \
  "$fixtures/$sample_real" "$work/loading-descriptions" "$report152" "the handler's note decides, not the carry"
handler_row "read error on CONTROL.DAT, carry clear (FreeDOS)" NAMEFIT "--critical-on 3F#3:2 --fail-clears-carry" 152 \
  "$fixtures/$sample_real" "$work/reading-control" "Runtime error 152 at 0000:3[0-9A-F]{3}\\." \
  "not a short CONTROL.DAT (100); the former CONTROL.ALT kept"
handler_row "Ctrl-C at the commit, a critical error deleting the new file" NAMEFIT \
  "--break-on 68 --critical-on 41:2" 255 \
  "$work/new-file-left" "$work/$sample_real.posix" "" \
  "our int 24h handler still in place on the way out: no prompt; the file the disk would not delete is left"
handler_row "Ctrl-C at the commit, Ctrl-C again deleting the new file" NAMEFIT "--break-on 68 --break-on 41" 255 \
  "$fixtures/$sample_real" "$work/$sample_real.posix" "" "our int 23h handler still in place: ignored, nothing left"
handler_row "read error on CONFS.LST, a critical error writing the report" NAMEFIT \
  "--critical-on 3F:2 --critical-on 40#3:2" 152 "$fixtures/$sample_real" "$work/loading-descriptions" "" \
  "the report is lost, no prompt"
handler_row "Ctrl-C in start-up, the XMS block held (BREAK ON)" NAMEFITX "--break-on 44" 253 \
  "$fixtures/$sample_protected" "$work/nothing" "" \
  "before the run is armed DOS ends it (kvm_dos: 253); the terminate address gives the XMS block back"
# NAMEFIT.COM takes an XMS block for the name index where there is a driver:
# it goes back on these ways out too.
handler_row "Ctrl-C in start-up, the index's XMS block held (BREAK ON)" NAMEFIT "--xms --break-on 44" 253 \
  "$fixtures/$sample_real" "$work/nothing" "" "the terminate address gives the index's XMS block back"
handler_row "Ctrl-C at the commit, the index's XMS block held" NAMEFIT "--xms --break-on 68" 255 \
  "$fixtures/$sample_real" "$work/$sample_real.posix" "" "the way out gives the block back inside the call"
handler_row "read error on CONTROL.DAT, the index's XMS block held" NAMEFIT "--xms --critical-on 3F#3:2" 152 \
  "$fixtures/$sample_real" "$work/reading-control" "Runtime error 152 at 0000:3[0-9A-F]{3}\\." \
  "the report's way out gives the block back"
handler_row "read error where Fail is not allowed (Ignore, Retry)" NAMEFIT "--critical-on 3F:2:30" 152 \
  "$fixtures/$sample_real" "$work/loading-descriptions" "$report152" \
  "the handler returns to the program with the call failed: DOS would turn Fail into Abort"
handler_row "read error where Fail is not allowed (Ignore, Retry)" NAMEFITX "--critical-on 3F:2:30" 152 \
  "$fixtures/$sample_protected" "$work/loading-descriptions" "Runtime error 152 at 0001:2[0-9A-F]{3}\\." \
  "as NAMEFIT: the XMS block given back"
handler_row "read error where only Retry is allowed" NAMEFIT "--critical-on 3F:2:10" 152 \
  "$fixtures/$sample_real" "$work/loading-descriptions" "$report152" "never Retry: the error stays"
handler_row "timer interrupts whose handler reloads 64 KiB limits" NAMEFIT "--irq-reloads-limits" 0 \
  "$host/$sample_real" "$work/$sample_real.posix" "" \
  "a mode-switching driver at interrupt time: our #GP and #SS handlers set up flat access again; IRQ 5 goes on"
handler_row "timer interrupts whose handler reloads 64 KiB limits" NAMEFITX "--irq-reloads-limits" 0 \
  "$host/$sample_protected" "$work/$sample_protected.posix" "" "the same, with the heap above 1 MiB"
handler_row "a driver reloading 64 KiB limits in every call, Ctrl-C at the commit" NAMEFIT \
  "--reload-limits --break-on 68" 255 "$fixtures/$sample_real" "$work/$sample_real.posix" "" \
  "the int 23h handler sets up flat access before the way out runs"

# The full disk, dosbox only: the console as the POSIX run on the same files
# (which has room) up to the creation message, then dots and the report; the
# floppy as before, with the former CONTROL.ALT and as many bytes free.
dosbox_result="not run" posix_full="" nothing_left="nothing left on the disk"
if [ $have_dosbox = yes ]; then
  (cd "$host/FULL" && exec "$real" CONFS.LST > "$work/FULL.posix")
  posix_full=$?
  problems=""
  head -n 5 "$work/FULL.posix" > "$work/full-prefix"
  length=$(stat -c %s "$work/full-prefix")
  head -c "$length" "$drive/OUT/FULL.TXT" | cmp -s - "$work/full-prefix" || problems+=" console;"
  tail -c +$((length + 1)) "$drive/OUT/FULL.TXT" | tr -d '\r' |
    grep -Eqx " $(printf '\xFE') Creating CONTROL\.ALT \.\.\.\.+Runtime error 101 at 0000:3[0-9A-F]{3}\." ||
    problems+=" report;"
  cmp -s "$drive/OUT/FULL.ALT" "$drive/FULL/CONTROL.ALT" || problems+=" CONTROL.ALT;"
  grep -q '^ *3 File(s)' "$drive/OUT/AFTER.TXT" || problems+=" files left;"
  [ "$(grep 'free' "$drive/OUT/BEFORE.TXT")" = "$(grep 'free' "$drive/OUT/AFTER.TXT")" ] || problems+=" space;"
  status=$(tr -d '\r\n ' < "$drive/OUT/FULL.ST")
  [ "$status" = 101 ] || problems+=" status;"
  dosbox_result=$(verdict "$status" "$problems")
fi
case "$dosbox_result" in *DIFFERS*) failed=1 ;; esac
printf '| full disk: a 160 KB floppy image | NAMEFIT | 101 | %s | %s | not run: kvm_dos has no full disk | %s |\n' \
  "${posix_full:--}" "$dosbox_result" \
  "POSIX has room: its console up to the creation message; then 101, the former CONTROL.ALT kept, $nothing_left" \
  >> "$results"

no_xms_line=$(printf 'XMS driver (HIMEM.SYS or the like) required\r\n')
no_xms() { # STATUS CONSOLE_FILE
  if [ "$1" = 254 ] && [ "$(cat "$2")" = "$no_xms_line" ]; then printf '254, same'; else printf '%s, DIFFERS' "$1"; fi
}
dosbox_result="not run" kvm_result="not run"
[ $have_dosbox = yes ] && dosbox_result=$(no_xms "$(tr -d '\r\n ' < "$drive/OUT/NOXMS.ST")" "$drive/OUT/NOXMS.TXT")
[ $have_kvm = yes ] && kvm_result=$(no_xms "$kvm_noxms" "$work/noxms.kvm")
case "$dosbox_result$kvm_result" in *DIFFERS*) failed=1 ;; esac
printf '| no XMS driver | NAMEFITX | 254 | - | %s | %s | one line and status 254 expected; no POSIX counterpart |\n' \
  "$dosbox_result" "$kvm_result" >> "$results"

dosbox_result="not run"
if [ $have_dosbox = yes ]; then
  status=$(tr -d '\r\n ' < "$drive/OUT/OLDDOS.ST")
  problems=""
  cmp -s "$drive/OUT/OLDDOS.TXT" "$work/old-dos" || problems+=" console;"
  problems+=$(differences "$drive/OLDDOS" /dev/null "$status" "$fixtures/C00" NUL 254)
  dosbox_result=$(verdict "$status" "$problems")
fi
case "$dosbox_result" in *DIFFERS*) failed=1 ;; esac
printf '| DOS 2.11 (VER SET 2 11) | NAMEFIT | 254 | - | %s | see the row above | %s |\n' \
  "$dosbox_result" "one line and status 254, nothing touched" >> "$results"

{
  cat "$results"
  echo
  echo "NAMEFIT.COM $(stat -c %s "$dos_dir/NAMEFIT.COM") bytes," \
    "NAMEFITX.COM $(stat -c %s "$dos_dir/NAMEFITX.COM") bytes;" \
    "NAMEFIT.COM keeps $((image_paragraphs * 16)) bytes of conventional memory for itself"
  [ $have_dosbox = yes ] &&
    echo "under dosbox NAMEFIT.COM gets $free_memory bytes of heap; the guard stops 40-byte lines at line $guard_line"
} > "$work/summary"
cat "$work/summary"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
