#!/usr/bin/env bash
# The DOS programs under dosbox, case by case against the POSIX programs on the
# same files: console bytes (redirected inside DOS), exit status (an IF
# ERRORLEVEL chain: dosbox does not expand %ERRORLEVEL%) and every file of the
# case's directory, byte for byte. One headless session runs the whole table.
#
# Usage: dosbox_test.sh SOURCE_DIR DOS_DIR REAL_PROGRAM PROTECTED_PROGRAM [REPORT]
# REALDATA (default: the shared/realdata folder beside the checkout) holds real
# packets; their rows are skipped when it is absent.
set -u
source_dir=$(realpath "$1") dos_dir=$(realpath "$2") real=$(realpath "$3") protected=$(realpath "$4") report=${5:-}
skip=77

if ! command -v dosbox > /dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null 2>&1; then
    apt-get install -y dosbox > /dev/null 2>&1 || { apt-get update > /dev/null 2>&1 && apt-get install -y dosbox > /dev/null 2>&1; }
  fi
  if ! command -v dosbox > /dev/null 2>&1; then
    echo "skipped: the DOS end-to-end test needs the package dosbox"
    exit $skip
  fi
fi

realdata=${REALDATA:-}
if [ -z "$realdata" ]; then
  for candidate in "$source_dir/../shared/realdata" "$source_dir/../../shared/realdata"; do
    [ -d "$candidate" ] && realdata=$candidate && break
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c   # drive C: of the session
host=$work/host # the same cases for the POSIX programs
mkdir -p "$drive/OUT" "$host"
cp "$dos_dir/NAMEFIT.COM" "$dos_dir/NAMEFITX.COM" "$drive/"

crlf() { sed 's/$/\r/'; }

# ---- Fixtures, written into the current directory.
sample() { cp "$source_dir/examples/CONFS.LST" "$source_dir/examples/CONTROL.DAT" .; former; }
former() { printf 'former CONTROL.ALT\r\n' > CONTROL.ALT; }
header() { printf 'A%s\r\n' 1 2 3 4 5 6 7 8 9 10; printf '%s\r\n' "$1"; }
descriptions() { printf 'MAIN         Main board\r\nGENERAL      General chat\r\n' > CONFS.LST; }
truncated() { descriptions; { header 4; printf '%s\r\n' 0 MAIN 1 GENERAL; } > CONTROL.DAT; former; }
bad_number() { descriptions; { header 1; printf '%s\r\n' 0 MAIN 12a GENERAL HELLO; } > CONTROL.DAT; former; }
no_descriptions() { cp "$source_dir/examples/CONTROL.DAT" .; }
no_control() { cp "$source_dir/examples/CONFS.LST" .; }
directory_in_the_way() { sample; rm CONTROL.ALT; mkdir CONTROL.ALT; }
read_only() { sample; chmod 444 CONTROL.ALT; }
# 40-byte lines, more than conventional memory holds.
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
real_packet() { # CONTROL.DAT ECHOLIST
  cp "$realdata/$1" CONTROL.DAT
  cp "$realdata/$2" CONFS.LST
  former
}

# ---- The table: name, program, arguments, console (a file or NUL), fixture, note.
names=() programs=() arguments=() consoles=() notes=()
count=0
add() { # NAME PROGRAM ARGUMENTS CONSOLE NOTE FIXTURE...
  local id
  id=$(printf 'C%02d' $count)
  names+=("$1") programs+=("$2") arguments+=("$3") consoles+=("$4") notes+=("$5")
  shift 5
  mkdir -p "$drive/$id" "$host/$id"
  (cd "$drive/$id" && "$@") && (cd "$host/$id" && "$@")
  count=$((count + 1))
}

add "sample packet" NAMEFIT "CONFS.LST" file "" sample
add "sample packet" NAMEFITX "CONFS.LST" file "" sample
add "usage screen" NAMEFIT "" file "" true
add "no description file" NAMEFIT "MISSING.LST" file "" no_descriptions
add "no CONTROL.DAT" NAMEFIT "CONFS.LST" file "" no_control
add "CONTROL.ALT in a folder that is not there" NAMEFIT "CONFS.LST CONTROL.DAT NODIR/CONTROL.ALT" file \
  "DOS takes / as a separator too, so both get the same name" sample
add "CONTROL.ALT is a folder" NAMEFIT "CONFS.LST" file "" directory_in_the_way
add "truncated CONTROL.DAT" NAMEFIT "CONFS.LST" file "" truncated
add "truncated CONTROL.DAT" NAMEFITX "CONFS.LST" file "" truncated
add "bad number" NAMEFIT "CONFS.LST" file "" bad_number
add "output over its own input" NAMEFIT "CONFS.LST CONTROL.DAT CONTROL.DAT" file "" sample
add "read-only CONTROL.ALT" NAMEFIT "CONFS.LST" file \
  "run as root neither side can refuse it: root may write any file, and dosbox 0.74 reports no read-only attribute; the refusal is proved on the seam" \
  read_only
add "64,081-line limit" NAMEFITX "CONFS.LST" file "" limit_lines
add "memory guard, 40-byte lines" NAMEFIT "CONFS.LST" file \
  "the line differs by design: the heap is the conventional memory DOS leaves; expected line computed from it" \
  forty_byte_lines
add "console to NUL" NAMEFIT "CONFS.LST" NUL "" sample
if [ -n "$realdata" ]; then
  add "real: qbbs-synchronet-vert + fidonet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: qbbs-synchronet-vert + fidonet.na" NAMEFITX "CONFS.LST" file "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: icy_board-pcboard + fsxnet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
  add "real: pyqwk-maximus-benden + fsxnet-2021-10.na" NAMEFIT "CONFS.LST" file "" \
    real_packet pyqwk-maximus-benden/CONTROL.DAT fsxnet-echolist/fsxnet-2021-10.na
  add "real: vision3-testbbs-live + fidonet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet vision3-testbbs-live/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: vision3-generated + fidonet.na" NAMEFIT "CONFS.LST" file "" \
    real_packet vision3-generated/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  for synthetic in ANSI_DEMO DEMO1 MULTICNF; do
    add "real: qwknet-synthetic $synthetic + fsxnet.na" NAMEFIT "CONFS.LST" file "" \
      real_packet "qwknet-synthetic/$synthetic.CONTROL.DAT" fsxnet-echolist/fsxnet.na
  done
else
  echo "real packets skipped: no realdata folder (set REALDATA)"
fi

# ---- The session: one batch file runs every case; STATUS.BAT writes the status.
{
  echo "@ECHO OFF"
  for n in $(seq 255 -1 1); do echo "IF ERRORLEVEL $n GOTO E$n"; done
  echo "ECHO 0 >%1"
  echo "GOTO END"
  for n in $(seq 255 -1 1); do printf ':E%s\nECHO %s >%%1\nGOTO END\n' $n $n; done
  echo ":END"
} | crlf > "$drive/STATUS.BAT"

# The free memory NAMEFIT.COM gets: its block (the largest there is, as FREEMEM
# finds it) less what the program keeps and one paragraph for DOS's own record.
cc -m16 -c "$source_dir/tests/dos/freemem.S" -o "$work/freemem.o" &&
  ld -m elf_i386 -Ttext=0x100 -e _start --oformat=binary -o "$drive/FREEMEM.COM" "$work/freemem.o" || exit 1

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
  # Without an XMS driver NAMEFITX refuses to run: a second session, below.
} | crlf > "$drive/RUN.BAT"

conf() { # XMS
  printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n'
  printf '[gus]\ngus=false\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n[dosbox]\nmemsize=32\n[dos]\nxms=%s\n' "$1"
}
session() { # CONF BATCH
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 300 \
    dosbox -conf "$1" -c "mount c $drive" -c "c:" -c "CALL $2" -c "exit" > "$work/dosbox.log" 2>&1
}
conf true > "$work/xms.conf"
conf false > "$work/noxms.conf"
printf '@ECHO OFF\r\n\\NAMEFITX.COM CONFS.LST > \\OUT\\NOXMS.TXT\r\nCALL \\STATUS.BAT \\OUT\\NOXMS.ST\r\n' > "$drive/NOXMS.BAT"
session "$work/xms.conf" RUN.BAT || { echo "dosbox failed or hung:"; cat "$work/dosbox.log"; exit 1; }
session "$work/noxms.conf" NOXMS.BAT || { echo "dosbox failed or hung (no XMS):"; cat "$work/dosbox.log"; exit 1; }

# ---- Comparing.
image_paragraphs=$((0x$(nm "$dos_dir/NAMEFIT.elf" | awk '$3 == "__image_paragraphs" { print $1 }')))
block=$(tr -d '\r\n ' < "$drive/OUT/FREEMEM.TXT")
free_memory=$(((block - image_paragraphs - 1) * 16))
# Granule 8: two buffers of 16392, four blocks of 64088, then 48 bytes a line;
# loading stops at the first line after which fewer than 500 bytes are free.
guard_line=$(((free_memory - 2 * 16392 - 4 * 64088 - 500) / 48 + 1))

status_of() { [ -f "$1" ] && tr -d '\r\n ' < "$1" || echo none; }
failed=0
results=$work/results
printf '| case | program | status DOS | status POSIX | result | note |\n|---|---|---|---|---|---|\n' > "$results"
for ((i = 0; i < count; i++)); do
  id=$(printf 'C%02d' $i)
  program=$real
  [ "${programs[$i]}" = NAMEFITX ] && program=$protected
  posix_console=$work/$id.posix
  [ "${consoles[$i]}" = NUL ] && posix_console=/dev/null
  # shellcheck disable=SC2086
  (cd "$host/$id" && exec "$program" ${arguments[$i]} > "$posix_console")
  posix_status=$?
  dos_status=$(status_of "$drive/OUT/$id.ST")
  problems=""
  [ "$dos_status" = "$posix_status" ] || problems+=" status;"
  if [ "${consoles[$i]}" = NUL ]; then
    [ ! -e "$drive/OUT/$id.TXT" ] || problems+=" console;"
  else
    expected=$posix_console
    if [ "${names[$i]}" = "memory guard, 40-byte lines" ]; then
      expected=$work/$id.expected
      sed "s/loading line: [0-9]*/loading line: $guard_line/" "$posix_console" > "$expected"
    fi
    cmp -s "$expected" "$drive/OUT/$id.TXT" || problems+=" console;"
  fi
  (cd "$drive/$id" && find . -type f | sort) > "$work/$id.dosfiles"
  (cd "$host/$id" && find . -type f | sort) > "$work/$id.hostfiles"
  if cmp -s "$work/$id.dosfiles" "$work/$id.hostfiles"; then
    while read -r file; do cmp -s "$drive/$id/$file" "$host/$id/$file" || problems+=" $file;"; done < "$work/$id.dosfiles"
  else
    problems+=" files: $(tr '\n' ' ' < "$work/$id.dosfiles")vs $(tr '\n' ' ' < "$work/$id.hostfiles");"
  fi
  result=same
  if [ -n "$problems" ]; then
    result="DIFFERS:$problems"
    failed=1
  fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" "${programs[$i]}" "$dos_status" "$posix_status" "$result" \
    "${notes[$i]}" >> "$results"
  if [ -n "$problems" ] && [ "${consoles[$i]}" != NUL ]; then
    echo "== $id ${names[$i]}: DOS console:"; od -c "$drive/OUT/$id.TXT" | tail -4
    echo "== POSIX console:"; od -c "$posix_console" | tail -4
  fi
done

noxms_status=$(status_of "$drive/OUT/NOXMS.ST")
noxms_result=same
if [ "$noxms_status" != 254 ] || [ "$(cat "$drive/OUT/NOXMS.TXT")" != "$(printf 'XMS driver (HIMEM.SYS or the like) required\r\n')" ]; then
  noxms_result=DIFFERS
  failed=1
fi
printf '| no XMS driver (second session) | NAMEFITX | %s | - | %s | no POSIX counterpart: one line and status 254 expected |\n' \
  "$noxms_status" "$noxms_result" >> "$results"

cat "$results"
echo
echo "NAMEFIT.COM $(stat -c %s "$dos_dir/NAMEFIT.COM") bytes, NAMEFITX.COM $(stat -c %s "$dos_dir/NAMEFITX.COM") bytes"
echo "NAMEFIT.COM: free conventional memory $free_memory bytes; the guard stops 40-byte lines at line $guard_line"
[ -n "$report" ] && cp "$results" "$report"
exit $failed
