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
# The disks: disk_images.sh; one session: qemu_session.sh; the cases and
# their judging: session_table.sh; the shared table: dos_cases.sh.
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
PATH=$PATH:/usr/sbin:/sbin # mkfs.fat

lab=${DOS_LAB:-}
if [ -z "$lab" ]; then
  for candidate in "$source_dir/../shared/dos-lab" "$source_dir/../../shared/dos-lab"; do
    [ -d "$candidate" ] && lab=$candidate && break
  done
fi
missing=""
for need in qemu-system-i386:qemu-system-x86 mcopy:mtools mshowfat:mtools mkfs.fat:dosfstools; do
  command -v "${need%%:*}" > /dev/null 2>&1 ||
    case "$missing " in *" ${need#*:} "*) ;; *) missing+=" ${need#*:}" ;; esac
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

# ---- The configurations: name, title, CONFIG.SYS drivers (| between), a
# resident host AUTOEXEC.BAT loads, the table's rows, the groups of rows of
# these sessions only.
system=FreeDOS
# shellcheck source=session_table.sh
source "$source_dir/tests/dos/session_table.sh"
configs=(bare himemx jemmex jemm386 novcpi hdpmi32 hdpmi32-jemmex hdpmi16)
declare -A drivers
title=([bare]="bare boot" [himemx]="HimemX" [jemmex]="JemmEx" [jemm386]="HimemX + Jemm386"
  [novcpi]="HimemX + Jemm386 NOVCPI" [hdpmi32]="HDPMI32 over HimemX" [hdpmi32-jemmex]="HDPMI32 over JemmEx"
  [hdpmi16]="HDPMI16 over HimemX")
drivers=([bare]="" [himemx]="HIMEMX.EXE" [jemmex]="JEMMEX.EXE" [jemm386]="HIMEMX.EXE|JEMM386.EXE"
  [novcpi]="HIMEMX.EXE|JEMM386.EXE NOVCPI" [hdpmi32]="HIMEMX.EXE" [hdpmi32-jemmex]="JEMMEX.EXE"
  [hdpmi16]="HIMEMX.EXE")
resident=([bare]="" [himemx]="" [jemmex]="" [jemm386]="" [novcpi]="" [hdpmi32]="HDPMI32.EXE -r"
  [hdpmi32-jemmex]="HDPMI32.EXE -r" [hdpmi16]="HDPMI16.EXE -r")
for name in "${configs[@]}"; do table[$name]=full extras[$name]="errors breaks"; done
# Where a program must refuse: the word its one line names.
refusal=([novcpi/NAMEFIT]=NOVCPI [novcpi/NAMEFITX]=NOVCPI [bare/NAMEFITX]="XMS driver")
refusal_note="NAMEFITX on a bare boot: no XMS driver; every case under NOVCPI"
# Conventional memory (paragraphs) the flat mode keeps for itself before
# NAMEFIT.COM's heap: under VCPI the page directory and the first page table,
# IDT and TSS, 4 KiB aligned in one block of 902 paragraphs, and its record.
# Under a DPMI host the probe's figure says.
mode_memory=([jemmex]=903 [jemm386]=903)
[ -n "${FREEDOS_CONFIGS:-}" ] && read -r -a configs <<< "$FREEDOS_CONFIGS"

# What is known to fail and why: CONFIGURATION|CASE (glob patterns) and the
# reason. These rows are run and shown; only the others can fail the test.
# None today: every row of every session must pass.
known_failing=()

config_sys_for() { # CONFIGURATION
  local driver list
  echo "FILES=20"
  echo "BUFFERS=20"
  echo "DOS=HIGH"
  IFS='|' read -r -a list <<< "${drivers[$1]}"
  for driver in "${list[@]}"; do echo "DEVICE=A:\\$driver"; done
  echo "SHELL=A:\\COMMAND.COM /E:512 /P"
}
# FreeCOM expands %ERRORLEVEL%.
status_command() { echo "ECHO %ERRORLEVEL% > $1"; }

# ---- The cases.
# shellcheck source=qemu_session.sh
source "$source_dir/tests/dos/qemu_session.sh"
build_case_table "boot brief" "$host" "$drive"
run_posix_cases "$host" "$real" "$protected"
build_extra_rows
make_disks freedos_disk || exit 1

# ---- The sessions.
run_session() { # CONFIGURATION
  prepare_session "$1" "$lab/FREEDOS.IMG" "$lab"/*.EXE || return 1
  qemu_session "$work/session-$1" "$(keyed_cues "$1")"
}
run_sessions

judge_sessions
finish "$report"
