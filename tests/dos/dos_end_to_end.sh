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

realdata=${REALDATA:-}
if [ -z "$realdata" ]; then
  for candidate in "$source_dir/../shared/realdata" "$source_dir/../../shared/realdata"; do
    [ -d "$candidate" ] && realdata=$candidate && break
  done
fi

# ---- Fixtures, written into the current directory.
sample() { cp "$source_dir/examples/CONFS.LST" "$source_dir/examples/CONTROL.DAT" .; former; }
former() { printf 'former CONTROL.ALT\r\n' > CONTROL.ALT; }
header() { printf 'A%s\r\n' 1 2 3 4 5 6 7 8 9 10; printf '%s\r\n' "$1"; }
descriptions() { printf 'MAIN         Main board\r\nGENERAL      General chat\r\n' > CONFS.LST; }
truncated() { descriptions; { header 4; printf '%s\r\n' 0 MAIN 1 GENERAL; } > CONTROL.DAT; former; }
lf_lines() { descriptions; { printf 'A%s\n' 1 2 3 4 5 6 7 8 9 10; printf '%s\n' 1 0 MAIN 1 GENERAL HELLO; } > CONTROL.DAT; former; }
bad_number() { descriptions; { header 1; printf '%s\r\n' 0 MAIN 12a GENERAL HELLO; } > CONTROL.DAT; former; }
no_descriptions() { cp "$source_dir/examples/CONTROL.DAT" .; }
no_control() { cp "$source_dir/examples/CONFS.LST" .; }
directory_in_the_way() { sample; rm CONTROL.ALT; mkdir CONTROL.ALT; }
read_only() { sample; chmod 444 CONTROL.ALT; }
# Lines of 40 characters, more than conventional memory holds.
forty_byte_lines() {
  awk 'BEGIN { for (i = 0; i < 16000; i++) printf "L%07d %31s\r\n", i, "forty bytes before the line end" }' > CONFS.LST
  cp "$source_dir/examples/CONTROL.DAT" .
  former
}
# The full 64081 lines and some beyond; names of the last stored lines match.
limit_lines() {
  awk 'BEGIN { for (i = 0; i < 64100; i++) printf "D%06d description %d\r\n", i, i }' > CONFS.LST
  { header 2; printf '%s\r\n' 1 D064080 2 D064081 3 D000000 HELLO; } > CONTROL.DAT
  former
}
# The shapes a word-at-a-time compare can get wrong: names of 1 to 20 bytes
# after lines that differ from them at each compared byte in turn, or are one
# byte short; bytes at the edges of the fold; one-byte lines that end blocks 1
# and 2 (lines 16021 and 16022), then the lines the names match.
matching_shapes() {
  local letters=QRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ edges=('[' '{' '`' '@' $'\xC1' $'\xE1' $'\xDA' $'\xFA' '!0' $'a@[`{z\xC1\xE1')
  local k at name names=()
  {
    for k in 1 4 7 8 13 14 15 20; do # each name has its own first letter
      name=${letters:${#names[@]}:k}
      for ((at = 0; at < k && at < 14; at++)); do printf '%s#%s\r\n' "${name:0:at}" "${name:at+1}"; done
      ((k > 1 && k <= 14)) && printf '%s\r\n' "${name:0:k-1}"
      names+=("$name")
    done
    printf '%s\r\n' '{' '[' '@' '`' $'\xE1' $'\xC1' $'\xFA' $'\xDA' $'\x01' $'\x10' $'A`{@[Z\xE1\xC1 no'
  } > CONFS.LST
  awk -v n="$(wc -l < CONFS.LST)" 'BEGIN { for (i = n; i < 16020; i++) printf "-\r\n"; printf "E\r\nF\r\n" }' >> CONFS.LST
  for name in "${names[@]}" "${edges[@]}"; do printf '%s found\r\n' "$(printf '%s' "${name:0:14}" | tr A-Z a-z)"; done >> CONFS.LST
  names+=("${edges[@]}" e f A NOMATCH)
  { header $((${#names[@]} - 1)); for at in "${!names[@]}"; do printf '%s\r\n' "$at" "${names[$at]}"; done; printf 'HELLO\r\n'; } > CONTROL.DAT
  former
}
# CONTROL.ALT of 1000 entries with a 205-byte description each: about 205 KB,
# more than a 160 KB floppy holds.
big_output() {
  printf 'MAIN %s\r\n' "$(printf '%200s' | tr ' ' d)" > CONFS.LST
  { header 999; for i in $(seq 0 999); do printf '%s\r\nMAIN\r\n' "$i"; done; } > CONTROL.DAT
  former
}
# A blank 160 KB FAT12 floppy: boot sector with its parameters, two FATs.
blank_floppy() { # FILE
  head -c 163840 /dev/zero > "$1"
  put() { printf "$2" | dd of="$1" bs=1 seek="$3" conv=notrunc status=none; }
  put "$1" '\xEB\x3C\x90NAMEFIT \x00\x02\x01\x01\x00\x02\x40\x00\x40\x01\xFE\x01\x00\x08\x00\x01\x00' 0
  put "$1" '\x55\xAA' 510
  put "$1" '\xFE\xFF\xFF' 512
  put "$1" '\xFE\xFF\xFF' 1024
}
real_packet() { # CONTROL.DAT ECHOLIST
  cp "$realdata/$1" CONTROL.DAT
  cp "$realdata/$2" CONFS.LST
  former
}

# ---- The table: name, program, arguments (the command tail DOS gets, as
# typed), console (a file or NUL), note, fixture. posix_arguments: what the
# POSIX program is given instead, where a row sets it.
names=() programs=() arguments=() posix_arguments=() consoles=() notes=()
count=0
add() { # NAME PROGRAM ARGUMENTS CONSOLE NOTE FIXTURE...
  local id
  id=$(printf 'C%02d' $count)
  names+=("$1") programs+=("$2") arguments+=("$3") posix_arguments+=("$3") consoles+=("$4") notes+=("$5")
  shift 5
  mkdir -p "$fixtures/$id"
  (cd "$fixtures/$id" && "$@")
  for copy in "$host" "$drive" "$kvm"; do cp -a "$fixtures/$id" "$copy/$id"; done
  count=$((count + 1))
}
case_named() { # the first case of that name
  local i
  for ((i = 0; i < count; i++)); do [ "${names[$i]}" = "$1" ] && printf 'C%02d' $i && return; done
}

guard_note="the line differs by design: the heap is the memory DOS leaves (computed from FREEMEM under dosbox; set to the POSIX heap's 589,824 bytes under KVM)"
read_only_note="POSIX as root and dosbox 0.74 (no read-only attribute) replace it; under KVM the host plays a read-only attribute, refused like a failed create (status 99, former kept)"
add "sample packet" NAMEFIT "CONFS.LST" file "" sample
add "sample packet" NAMEFITX "CONFS.LST" file "" sample
add "usage screen" NAMEFIT "" file "" true
add "no description file" NAMEFIT "MISSING.LST" file "" no_descriptions
add "no CONTROL.DAT" NAMEFIT "CONFS.LST" file "" no_control
add "CONTROL.ALT in a folder that is not there" NAMEFIT "CONFS.LST CONTROL.DAT NODIR/CONTROL.ALT" file \
  "DOS takes / as a separator too, so both get the same name" sample
add "CONTROL.ALT is a folder" NAMEFIT "CONFS.LST" file "DOS refuses with 5, POSIX with EISDIR (21); an open failure shows no number" directory_in_the_way
add "truncated CONTROL.DAT" NAMEFIT "CONFS.LST" file "" truncated
add "truncated CONTROL.DAT" NAMEFITX "CONFS.LST" file "" truncated
add "bad number" NAMEFIT "CONFS.LST" file "" bad_number
add "CONTROL.DAT with LF line ends" NAMEFIT "CONFS.LST" file "" lf_lines
add "CONTROL.DAT with LF line ends" NAMEFITX "CONFS.LST" file "" lf_lines
add "output over its own input" NAMEFIT "CONFS.LST CONTROL.DAT CONTROL.DAT" file "" sample
add "read-only CONTROL.ALT" NAMEFIT "CONFS.LST" file "$read_only_note" read_only
add "64,081-line limit" NAMEFITX "CONFS.LST" file "" limit_lines
add "memory guard, 40-byte lines" NAMEFIT "CONFS.LST" file "$guard_note" forty_byte_lines
add "matching shapes" NAMEFIT "CONFS.LST" file "" matching_shapes
add "matching shapes" NAMEFITX "CONFS.LST" file "" matching_shapes
add "console to NUL" NAMEFIT "CONFS.LST" NUL "" sample
# " CONFS.LST", 100 blanks, " CONTROL.DAT OUT.ALT": the 126th byte is the T of OUT.
add "command tail over 126 bytes" NAMEFIT "CONFS.LST$(printf '%100s') CONTROL.DAT OUT.ALT" file \
  "by design: DOS passes at most 126 bytes of the command line, so the third name is OUT; POSIX is given that" sample
posix_arguments[$((count - 1))]="CONFS.LST CONTROL.DAT OUT"
if [ -n "$realdata" ]; then
  add "real: qbbs-synchronet-vert + fidonet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: qbbs-synchronet-vert + fidonet.na" NAMEFITX "CONFS.LST" file "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: icy_board-pcboard + fsxnet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
  add "real: pyqwk-maximus-benden + fsxnet-2021-10.na" NAMEFIT "CONFS.LST" file "" \
    real_packet pyqwk-maximus-benden/CONTROL.DAT fsxnet-echolist/fsxnet-2021-10.na
  add "real: pyqwk-maximus-benden as stored, LF only, + fsxnet-2021-10.na" NAMEFIT "CONFS.LST" file "" \
    real_packet pyqwk-maximus-benden/CONTROL.DAT.LF-as-indexed fsxnet-echolist/fsxnet-2021-10.na
  add "real: vision3-testbbs-live + fidonet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet vision3-testbbs-live/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: vision3-generated + fidonet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet vision3-generated/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  for synthetic in ANSI_DEMO DEMO1 MULTICNF; do
    add "real: qwknet-synthetic $synthetic + fsxnet.na" NAMEFIT "CONFS.LST" file "" \
      real_packet "qwknet-synthetic/$synthetic.CONTROL.DAT" fsxnet-echolist/fsxnet.na
  done
else
  echo "skipped: the real packets' rows: no ../shared/realdata folder (or set REALDATA)"
fi

# ---- The POSIX programs.
posix_status=()
for ((i = 0; i < count; i++)); do
  id=$(printf 'C%02d' $i)
  program=$real
  [ "${programs[$i]}" = NAMEFITX ] && program=$protected
  console=$work/$id.posix
  [ "${consoles[$i]}" = NUL ] && console=/dev/null
  # shellcheck disable=SC2086
  (cd "$host/$id" && exec "$program" ${posix_arguments[$i]} > "$console")
  posix_status+=($?)
done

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
  printf '@ECHO OFF\r\n\\NAMEFITX.COM CONFS.LST > \\OUT\\NOXMS.TXT\r\nCALL \\STATUS.BAT \\OUT\\NOXMS.ST\r\n' > "$drive/NOXMS.BAT"

  conf() { # XMS
    printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n'
    printf '[gus]\ngus=false\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n[dosbox]\nmemsize=32\n[dos]\nxms=%s\n' "$1"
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

# ---- KVM: each case under kvm_dos, with the POSIX heap's size, side
# by side. Real mode is slow under this KVM; the 64,081-line row alone would
# take a minute, and XMS above 1 MiB is proved by the other NAMEFITX rows.
kvm_skipped="64,081-line limit"
if [ $have_kvm = yes ]; then
  for ((i = 0; i < count; i++)); do
    [ "${names[$i]}" = "$kvm_skipped" ] && continue
    id=$(printf 'C%02d' $i)
    console=$work/$id.kvm
    [ "${consoles[$i]}" = NUL ] && console=/dev/null
    xms=() tail=()
    [ "${programs[$i]}" = NAMEFITX ] && xms=(--xms)
    [ -n "${arguments[$i]}" ] && tail=("${arguments[$i]}")  # one piece: kvm_dos puts it in the tail as it is
    (cd "$kvm/$id" && "$kvm_dos" --free 589824 "${xms[@]}" "$dos_dir/${programs[$i]}.COM" "${tail[@]}" \
      > "$console"; echo $? > "$work/$id.kvmstatus") &
  done
  cp -a "$fixtures/C00" "$kvm/NOXMS"
  (cd "$kvm/NOXMS" && "$kvm_dos" "$dos_dir/NAMEFITX.COM" CONFS.LST > "$work/noxms.kvm"; echo $? > "$work/noxms.kvmstatus") &
  wait
  kvm_noxms=$(cat "$work/noxms.kvmstatus")
fi

# ---- Comparing.
image_paragraphs=$((0x$(nm "$dos_dir/NAMEFIT.elf" | awk '$3 == "__image_paragraphs" { print $1 }')))
if [ $have_dosbox = yes ]; then
  block=$(tr -d '\r\n ' < "$drive/OUT/FREEMEM.TXT")
  # NAMEFIT.COM keeps its image; DOS takes one paragraph for the rest's record.
  free_memory=$(((block - image_paragraphs - 1) * 16))
  # Granule 8: two buffers of 16392, four blocks of 64088, then 48 bytes a line;
  # loading stops at the first line after which fewer than 500 bytes are free.
  guard_line=$(((free_memory - 2 * 16392 - 4 * 64088 - 500) / 48 + 1))
fi

# Prints what differs from the expectation, nothing when all is the same.
differences() { # DIRECTORY CONSOLE STATUS EXPECTED_DIRECTORY EXPECTED_CONSOLE EXPECTED_STATUS
  local problems="" file
  [ "$3" = "$6" ] || problems+=" status;"
  if [ "$5" = NUL ]; then
    [ ! -s "$2" ] || problems+=" console;"
  else
    cmp -s "$5" "$2" || problems+=" console;"
  fi
  (cd "$1" && find . -type f | sort) > "$work/found"
  (cd "$4" && find . -type f | sort) > "$work/expected"
  if cmp -s "$work/found" "$work/expected"; then
    while read -r file; do cmp -s "$1/$file" "$4/$file" || problems+=" $file;"; done < "$work/found"
  else
    problems+=" files: $(tr '\n' ' ' < "$work/found")vs $(tr '\n' ' ' < "$work/expected");"
  fi
  printf '%s' "$problems"
}
verdict() { # STATUS PROBLEMS
  if [ -z "$2" ]; then printf '%s, same' "$1"; else printf '%s, DIFFERS:%s' "$1" "$2"; fi
}

failed=0
results=$work/results
printf '| case | program | POSIX | dosbox | KVM | note |\n|---|---|---|---|---|---|\n' > "$results"
for ((i = 0; i < count; i++)); do
  id=$(printf 'C%02d' $i)
  expected=$work/$id.posix
  [ "${consoles[$i]}" = NUL ] && expected=NUL
  dosbox_result="not run" kvm_result="not run"
  if [ $have_dosbox = yes ]; then
    dos_expected=$expected
    if [ "${names[$i]}" = "memory guard, 40-byte lines" ]; then
      dos_expected=$work/$id.dosbox-expected
      sed "s/loading line: [0-9]*/loading line: $guard_line/" "$expected" > "$dos_expected"
    fi
    console=$drive/OUT/$id.TXT
    [ "${consoles[$i]}" = NUL ] && console=/dev/null
    status=$(tr -d '\r\n ' < "$drive/OUT/$id.ST" 2> /dev/null || echo none)
    dosbox_result=$(verdict "$status" \
      "$(differences "$drive/$id" "$console" "$status" "$host/$id" "$dos_expected" "${posix_status[$i]}")")
  fi
  if [ $have_kvm = yes ] && [ "${names[$i]}" != "$kvm_skipped" ]; then
    kvm_status=$(cat "$work/$id.kvmstatus")
    kvm_expected=$expected kvm_directory=$host/$id kvm_expected_status=${posix_status[$i]}
    if [ "${names[$i]}" = "read-only CONTROL.ALT" ]; then
      folder=$(case_named "CONTROL.ALT is a folder")
      kvm_expected=$work/$folder.posix kvm_directory=$fixtures/$id kvm_expected_status=99
    fi
    console=$work/$id.kvm
    [ "${consoles[$i]}" = NUL ] && console=/dev/null
    kvm_result=$(verdict "$kvm_status" \
      "$(differences "$kvm/$id" "$console" "$kvm_status" "$kvm_directory" "$kvm_expected" "$kvm_expected_status")")
  fi
  case "$dosbox_result$kvm_result" in *DIFFERS*) failed=1 ;; esac
  printf '| %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" "${programs[$i]}" "${posix_status[$i]}" \
    "$dosbox_result" "$kvm_result" "${notes[$i]}" >> "$results"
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
  printf '| %s | %s | - | %s | %s | %s |\n' "$1" "$2" "$not_dosbox" "$result" "$8" >> "$results"
}
not_dosbox="not run: dosbox raises no int 23h or 24h"
handler_rows=0
sample_real=C00 sample_protected=C01  # the first two rows
head -n 4 "$work/$sample_real.posix" > "$work/loading-descriptions"
handler_row "Ctrl-C at the commit of CONTROL.ALT" NAMEFIT "--break-on 68" 255 "$fixtures/$sample_real" \
  "$work/$sample_real.posix" "" "real mode: the way out inside the call; the new file deleted, the former kept"
handler_row "Ctrl-C at the commit of CONTROL.ALT" NAMEFITX "--break-on 68" 255 "$fixtures/$sample_protected" \
  "$work/$sample_protected.posix" "" "protected mode: noted, taken before the renames; the new file deleted, the former kept"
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
handler_row "started in a 40,000-byte block (a shell-out)" NAMEFIT "--block 40000" 254 "$fixtures/$sample_real" \
  "$work/small-block" "" "refused before the stack or the BSS is touched: the next block intact"
handler_row "started in a 40,000-byte block (a shell-out)" NAMEFITX "--block 40000" 254 \
  "$fixtures/$sample_protected" "$work/small-block" "" "refused before the stack or the BSS is touched: the next block intact"
handler_row "read error on CONFS.LST, carry clear (FreeDOS)" NAMEFIT "--critical-on 3F:2 --fail-clears-carry" 152 \
  "$fixtures/$sample_real" "$work/loading-descriptions" "$report152" "the handler's note decides, not the carry"
handler_row "read error on CONTROL.DAT, carry clear (FreeDOS)" NAMEFIT "--critical-on 3F#3:2 --fail-clears-carry" 152 \
  "$fixtures/$sample_real" "$work/reading-control" "Runtime error 152 at 0000:3[0-9A-F]{3}\\." \
  "not a short CONTROL.DAT (100); the former CONTROL.ALT kept"
handler_row "Ctrl-C at the commit, a critical error deleting the new file" NAMEFIT "--break-on 68 --critical-on 41:2" 255 \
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
dosbox_result="not run" posix_full=""
if [ $have_dosbox = yes ]; then
  (cd "$host/FULL" && exec "$real" CONFS.LST > "$work/FULL.posix")
  posix_full=$?
  problems=""
  head -n 5 "$work/FULL.posix" > "$work/full-prefix"
  length=$(stat -c %s "$work/full-prefix")
  head -c "$length" "$drive/OUT/FULL.TXT" | cmp -s - "$work/full-prefix" || problems+=" console;"
  tail -c +$((length + 1)) "$drive/OUT/FULL.TXT" | tr -d '\r' |
    grep -Eqx " $(printf '\xFE') Creating CONTROL\.ALT \.\.\.\.+Runtime error 101 at 0000:3[0-9A-F]{3}\." || problems+=" report;"
  cmp -s "$drive/OUT/FULL.ALT" "$drive/FULL/CONTROL.ALT" || problems+=" CONTROL.ALT;"
  grep -q '^ *3 File(s)' "$drive/OUT/AFTER.TXT" || problems+=" files left;"
  [ "$(grep 'free' "$drive/OUT/BEFORE.TXT")" = "$(grep 'free' "$drive/OUT/AFTER.TXT")" ] || problems+=" space;"
  status=$(tr -d '\r\n ' < "$drive/OUT/FULL.ST")
  [ "$status" = 101 ] || problems+=" status;"
  dosbox_result=$(verdict "$status" "$problems")
fi
case "$dosbox_result" in *DIFFERS*) failed=1 ;; esac
printf '| full disk: a 160 KB floppy image | NAMEFIT | %s | %s | not run: kvm_dos has no full disk | %s |\n' \
  "${posix_full:--}" "$dosbox_result" \
  "POSIX has room: its console up to the creation message; then 101, the former CONTROL.ALT kept, nothing left on the disk" \
  >> "$results"

no_xms_line=$(printf 'XMS driver (HIMEM.SYS or the like) required\r\n')
no_xms() { # STATUS CONSOLE_FILE
  if [ "$1" = 254 ] && [ "$(cat "$2")" = "$no_xms_line" ]; then printf '254, same'; else printf '%s, DIFFERS' "$1"; fi
}
dosbox_result="not run" kvm_result="not run"
[ $have_dosbox = yes ] && dosbox_result=$(no_xms "$(tr -d '\r\n ' < "$drive/OUT/NOXMS.ST")" "$drive/OUT/NOXMS.TXT")
[ $have_kvm = yes ] && kvm_result=$(no_xms "$kvm_noxms" "$work/noxms.kvm")
case "$dosbox_result$kvm_result" in *DIFFERS*) failed=1 ;; esac
printf '| no XMS driver | NAMEFITX | - | %s | %s | one line and status 254 expected; no POSIX counterpart |\n' \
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
printf '| DOS 2.11 (VER SET 2 11) | NAMEFIT | - | %s | see the row above | one line and status 254, nothing touched |\n' \
  "$dosbox_result" >> "$results"

{
  cat "$results"
  echo
  echo "NAMEFIT.COM $(stat -c %s "$dos_dir/NAMEFIT.COM") bytes, NAMEFITX.COM $(stat -c %s "$dos_dir/NAMEFITX.COM") bytes;" \
    "NAMEFIT.COM keeps $((image_paragraphs * 16)) bytes of conventional memory for itself"
  [ $have_dosbox = yes ] &&
    echo "under dosbox NAMEFIT.COM gets $free_memory bytes of heap; the guard stops 40-byte lines at line $guard_line"
} > "$work/summary"
cat "$work/summary"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
