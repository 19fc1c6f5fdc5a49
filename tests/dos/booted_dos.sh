#!/usr/bin/env bash
# The DOS programs on a real DOS kernel: FreeDOS or MS-DOS 4.00 booted in
# qemu (TCG) or bochs, one session per configuration of memory managers and
# DPMI hosts, each running the shared table of cases from a FAT hard disk,
# compared byte for byte (console, status, every file of the case's folder)
# with the POSIX programs, and rows of their own: read and write errors
# injected by qemu's blkdebug, Ctrl-C sent by qemu's monitor, a shell-out,
# DOS ending the program inside a call, timer interrupts counted. After
# every case PROBE.COM's figures (vector table, free conventional memory, XMS
# free, a DPMI host's) are as before it: nothing leaks.
# The sessions of each system: freedos.sh, msdos4.sh; one session:
# qemu_session.sh, bochs_session.sh; the disks: disk_images.sh; the cases
# and their judging: session_table.sh; the shared table: dos_cases.sh.
#
# Usage: booted_dos.sh SYSTEM EMULATOR SOURCE_DIR DOS_DIR REAL_PROGRAM PROTECTED_PROGRAM [REPORT]
# SYSTEM: freedos or msdos4; EMULATOR: qemu or bochs.
# DOS_CONFIGS picks sessions by name (e.g. "bare hdpmi32"); all by default.
# DOS_KEEP=1 keeps the work folder (disks, serial and monitor logs).
# DOS_LAB (default: the shared/dos-lab folder beside the checkout) holds the
# boot floppies, the memory managers and the DPMI hosts.
set -u
system_file=$1 emulator=$2
source_dir=$(realpath "$3") dos_dir=$(realpath "$4") real=$(realpath "$5") protected=$(realpath "$6")
report=${7:-}
skip=77
PATH=$PATH:/usr/sbin:/sbin # mkfs.fat

case "$system_file" in
  freedos) floppy=FREEDOS.IMG system="FreeDOS" ;;
  msdos4) floppy=MSDOS4.IMG system="MS-DOS 4.00" ;;
  *) echo "unknown system: $system_file" && exit 2 ;;
esac
[ "$emulator" = qemu ] || system+=" in $emulator"
lab=${DOS_LAB:-}
if [ -z "$lab" ]; then
  for candidate in "$source_dir/../shared/dos-lab" "$source_dir/../../shared/dos-lab"; do
    [ -d "$candidate" ] && lab=$candidate && break
  done
fi
# shellcheck source=bochs_session.sh
source "$source_dir/tests/dos/bochs_session.sh"
needs="mcopy:mtools mshowfat:mtools mkfs.fat:dosfstools"
case "$emulator" in
  qemu) needs+=" qemu-system-i386:qemu-system-x86" ;;
  bochs) needs+=" bochs:bochs $bochs_bios:bochsbios $bochs_vga_bios:vgabios" ;;
  *) echo "unknown emulator: $emulator" && exit 2 ;;
esac
missing=""
for need in $needs; do
  command -v "${need%%:*}" > /dev/null 2>&1 || [ -f "${need%%:*}" ] ||
    case "$missing " in *" ${need#*:} "*) ;; *) missing+=" ${need#*:}" ;; esac
done
[ -n "$lab" ] && [ -f "$lab/$floppy" ] || missing+=" ../shared/dos-lab (the $floppy floppy and the DOS drivers)"
if [ -n "$missing" ]; then
  echo "skipped: the DOS programs on $system: they need$missing"
  exit $skip
fi
lab=$(realpath "$lab")

work=$(mktemp -d)
if [ -n "${DOS_KEEP:-}" ]; then echo "work folder kept: $work"; else trap 'rm -rf "$work"' EXIT; fi
fixtures=$work/fixtures # each case as it starts
host=$work/host         # the POSIX programs' copies
drive=$work/c           # drive C: of every session, before the sessions
mkdir -p "$fixtures" "$host" "$drive/OUT" "$work/d"
cp "$dos_dir/NAMEFIT.COM" "$dos_dir/NAMEFITX.COM" "$drive/"
for tool in probe quit hold trap ticks; do
  cc -m16 -c "$source_dir/tests/dos/$tool.S" -o "$work/$tool.o" &&
    ld -m elf_i386 -Ttext=0x100 -e _start --oformat=binary -o "$drive/${tool^^}.COM" "$work/$tool.o" || exit 1
done

# shellcheck source=session_table.sh
source "$source_dir/tests/dos/session_table.sh"
# shellcheck source=qemu_session.sh
source "$source_dir/tests/dos/qemu_session.sh"
# The sessions: configs and their records (session_table.sh), config_sys_for,
# status_command, system_disk; and floppy_files, put on every session's floppy
# besides the lab's drivers, and qemu_options[], a session's own options.
floppy_files=()
declare -A qemu_options=()
# shellcheck source=freedos.sh
source "$source_dir/tests/dos/$system_file.sh"
[ -n "${DOS_CONFIGS:-}" ] && read -r -a configs <<< "$DOS_CONFIGS"
# Errors and Ctrl-C need qemu's blkdebug and monitor.
if [ "$emulator" != qemu ]; then
  for name in "${configs[@]}"; do
    kept=""
    for group in ${extras[$name]}; do
      case "$group" in errors | breaks | breaks-on) ;; *) kept+=" $group" ;; esac
    done
    extras[$name]=$kept
  done
fi

build_case_table "boot brief" "$host" "$drive"
run_posix_cases "$host" "$real" "$protected"
build_extra_rows
run_posix_extras "$real" "$protected"
make_disks system_disk || exit 1

run_session() { # CONFIGURATION
  prepare_session "$1" "$lab/$floppy" "$lab"/*.EXE "${floppy_files[@]}" || return 1
  case "$emulator" in
    qemu)
      # shellcheck disable=SC2086
      qemu_session "$work/session-$1" "$(keyed_cues "$1")" ${qemu_options[$1]:-}
      ;;
    bochs) bochs_session "$work/session-$1" ;;
  esac
}
run_sessions
judge_sessions
finish "$report"
