#!/bin/bash
# A full disk or a file-size limit stops a run at the very buffer of
# CONTROL.ALT whose own write met it, whole pages or not: for a range of
# limits (prlimit --fsize), of room left on a tmpfs (the console beside
# CONTROL.ALT or elsewhere) and on an ext4 image, the program and the same
# program writing each buffer as it comes give the same console, status,
# line on standard error and CONTROL.ALT.
#
# disk_full_sweep.sh PROGRAM [AS_THEY_COME]: without AS_THEY_COME, PROGRAM
# under strace with every fallocate refused (EOPNOTSUPP), which makes it
# write each buffer as it comes. SWEEP_ROWS=1 prints every row.
set -u
program=$(realpath "$1")
plain=${2:+$(realpath "$2")}
if [ -z "$plain" ] && ! strace -qq -o /dev/null -e inject=fallocate:error=EOPNOTSUPP true 2>/dev/null; then
  echo "skipped: the disk-full sweep: no strace that injects faults"
  exit 77
fi
work=$(mktemp -d)
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# 12,000 conferences: CONTROL.ALT of 756,937 bytes (47 buffers), a console
# of 12,229 bytes that grows while CONTROL.ALT is written.
mkdir "$work/packet"
awk 'BEGIN { for (i = 0; i < 12000; i++) printf "N%06d      description %030d\r\n", i, i }' \
  > "$work/packet/CONFS.LST"
awk 'BEGIN { for (i = 1; i <= 10; i++) printf "A%d\r\n", i; printf "11999\r\n"
  for (i = 0; i < 12000; i++) printf "%d\r\nN%06d\r\n", i, i }' > "$work/packet/CONTROL.DAT"
size=756937

# The packet's inputs are links, so that the room left is CONTROL.ALT's and
# the console's alone.
packet_in() { # FOLDER
  ln -sf "$work/packet/CONFS.LST" "$1/CONFS.LST"
  ln -sf "$work/packet/CONTROL.DAT" "$1/CONTROL.DAT"
  printf 'former\r\n' > "$1/CONTROL.ALT"
}

# Runs one way in FOLDER with the console in CONSOLE; leaves NAME.status,
# NAME.console, NAME.stderr and NAME.alt in the work folder. LIMIT: a file
# size limit in bytes, or empty.
run_one() { # NAME FOLDER CONSOLE LIMIT
  local limit=() way=("$program")
  [ -n "$4" ] && limit=(prlimit "--fsize=$4")
  if [ "$1" = plain ]; then
    way=(strace -f -qq -o /dev/null -e trace=fallocate -e inject=fallocate:error=EOPNOTSUPP "$program")
    [ -n "$plain" ] && way=("$plain")
  fi
  (cd "$2" && "${limit[@]}" "${way[@]}" CONFS.LST > "$3" 2> "$work/$1.stderr")
  echo $? > "$work/$1.status"
  cp "$3" "$work/$1.console"
  cp "$2/CONTROL.ALT" "$work/$1.alt"
  rm -f "$3"
  printf 'former\r\n' > "$2/CONTROL.ALT"
}

rows=0
failures=0
# Compares the two ways' results; prints the row when they differ (or always,
# with SWEEP_ROWS=1): the label, each way's status and console size.
judge() { # LABEL
  local what same=yes
  for what in status console stderr alt; do
    cmp -s "$work/whole.$what" "$work/plain.$what" || same="NO ($what)"
  done
  rows=$((rows + 1))
  [ "$same" = yes ] || failures=$((failures + 1))
  if [ "$same" != yes ] || [ "${SWEEP_ROWS:-0}" = 1 ]; then
    printf '%s | whole pages: %s, console %s | as they come: %s, console %s | same: %s\n' "$1" \
      "$(cat "$work/whole.status")" "$(wc -c < "$work/whole.console")" \
      "$(cat "$work/plain.status")" "$(wc -c < "$work/plain.console")" "$same"
  fi
}

# ---- File-size limits: each side of where buffers and their pages end.
mkdir "$work/limits"
packet_in "$work/limits"
limits=()
for k in 17 18 35 46; do  # buffer k ends at 16,385k, its last whole page at 16,384k
  limits+=($((16385 * (k - 1))) $((16384 * k - 1)) $((16384 * k)) $((16385 * k - 1)) $((16385 * k)))
done
for limit in "${limits[@]}" 755000 $((size - 1)) $size; do
  for way in whole plain; do run_one "$way" "$work/limits" "$work/console.txt" "$limit"; done
  judge "limit of $limit bytes"
done

# The room left on a mounted folder, in 4 KiB blocks, made by a filler that
# takes the rest. FREE (what statfs counts) is measured after a sync, as an
# ext4 file system counts a freed block only once its journal has it.
free_blocks() { sync -f "$1/."; stat -f -c '%a' "$1"; }
leave_free() { # FOLDER BLOCKS
  local filler=$1/filler have
  rm -f "$filler"
  have=$(free_blocks "$1")
  [ "$have" -gt "$2" ] && fallocate -l $(((have - $2) * 4096)) "$filler"
  [ "$(free_blocks "$1")" = "$2" ]
}

# Sweeps the room left from FIRST to LAST blocks by STEP on FOLDER, the
# console elsewhere, and beside CONTROL.ALT with BESIDE=yes.
sweep() { # LABEL FOLDER FIRST LAST STEP BESIDE
  local free console way consoles=("$work/console.txt")
  [ "$6" = yes ] && consoles+=("$2/console.txt")
  for free in $(seq "$3" "$5" "$4"); do
    for console in "${consoles[@]}"; do
      for way in whole plain; do
        leave_free "$2" "$free" || { echo "could not leave $free blocks free on $1"; failures=$((failures + 1)); }
        run_one "$way" "$2" "$console" ""
      done
      judge "$1, $free blocks free, the console $([ "$console" = "$work/console.txt" ] && echo elsewhere || echo beside it)"
    done
  done
}

mount_here() { # FOLDER MOUNT-ARGUMENTS...
  local folder=$1
  shift
  mkdir -p "$folder" && mount "$@" "$folder" 2>/dev/null && mounts+=("$folder")
}

if [ "$(id -u)" != 0 ]; then
  echo "skipped: the disk-full sweep's tmpfs and ext4 rows: mounts need root"
else
  if mount_here "$work/tmpfs" -t tmpfs -o size=2m tmpfs; then
    packet_in "$work/tmpfs"
    sweep tmpfs "$work/tmpfs" 60 190 1 yes
  else
    echo "skipped: the disk-full sweep's tmpfs rows: the mount was refused here"
  fi
  if command -v mkfs.ext4 > /dev/null && truncate -s 16M "$work/ext4.img" &&
    mkfs.ext4 -q -b 4096 -m 0 "$work/ext4.img" && mount_here "$work/ext4" -o loop "$work/ext4.img"; then
    packet_in "$work/ext4"
    # The console stays elsewhere: beside CONTROL.ALT, ext4's delayed
    # allocation and its journal's timing decide from run to run which of the
    # two meets the full disk first, even with each buffer written as it comes.
    sweep ext4 "$work/ext4" 60 190 2 no
  else
    echo "skipped: the disk-full sweep's ext4 rows: no mkfs.ext4, or the loop mount was refused here"
  fi
fi

echo "$rows rows, $failures differing"
[ "$failures" = 0 ]
