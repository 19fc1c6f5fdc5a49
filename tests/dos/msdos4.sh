# shellcheck shell=bash disable=SC2034 # the records filled here are read by session_table.sh
# The MS-DOS 4.00 sessions (the lab's MSDOS4.IMG, built from Microsoft's
# published source; booted_dos.sh runs them): bare and HimemX with the whole
# table; every other manager and host of the lab (JemmEx; HimemX + Jemm386,
# also with NOVCPI, where every run must refuse; HDPMI32 over HimemX and over
# JemmEx, HDPMI16, and the H builds that leave ESP's upper half set) and
# SMARTDRV.SYS (a disk cache in extended memory of its own, without an XMS
# driver: after HimemX it finds no memory, and before it HimemX would hand
# out the cache's) with the brief table; a shell-out and DOS ending the
# program inside a call in every way in, timer interrupts counted under
# VCPI; read and write errors and Ctrl-C with BREAK ON where qemu runs them. XMAEM.SYS
# (in qemu) and EMM386.SYS 4.00, virtual-8086 managers without VCPI, where
# every run must refuse, with the brief table.
# Where it differs from FreeDOS: no %ERRORLEVEL% (RC.BAT's ladder of IF
# ERRORLEVEL), a failed read returns carry set, qemu's EIO reaches int 24h
# as 0Ch (162), no DOS=HIGH, COMMAND.COM reloads itself from A:\.
#
# Cases listed in known_failing are run and shown, but fail the test only
# when they are not listed: delete a line once its fix has landed.
: "${drive:?}" "${work:?}" "${emulator:?}"

declare -A drivers
title=([bare]="bare boot" [himemx]="HimemX" [jemmex]="JemmEx" [jemm386]="HimemX + Jemm386"
  [novcpi]="HimemX + Jemm386 NOVCPI" [hdpmi32]="HDPMI32 over HimemX" [hdpmi32-jemmex]="HDPMI32 over JemmEx"
  [hdpmi16]="HDPMI16 over HimemX" [hdpmi32h]="HDPMI32H over HimemX" [hdpmi16h]="HDPMI16H over HimemX"
  [smartdrv]="SMARTDRV.SYS" [xmaem]="XMAEM.SYS" [emm386]="EMM386.SYS 4.00")
drivers=([bare]="" [himemx]="HIMEMX.EXE" [jemmex]="JEMMEX.EXE" [jemm386]="HIMEMX.EXE|JEMM386.EXE"
  [novcpi]="HIMEMX.EXE|JEMM386.EXE NOVCPI" [hdpmi32]="HIMEMX.EXE" [hdpmi32-jemmex]="JEMMEX.EXE"
  [hdpmi16]="HIMEMX.EXE" [hdpmi32h]="HIMEMX.EXE" [hdpmi16h]="HIMEMX.EXE" [smartdrv]="SMARTDRV.SYS 512"
  [xmaem]="XMAEM.SYS" [emm386]="EMM386.SYS")
resident=([hdpmi32]="A:\\HDPMI32.EXE -r" [hdpmi32-jemmex]="A:\\HDPMI32.EXE -r" [hdpmi16]="A:\\HDPMI16.EXE -r"
  [hdpmi32h]="A:\\HDPMI32H.EXE -r" [hdpmi16h]="A:\\HDPMI16H.EXE -r")
configs=(bare himemx jemmex jemm386 novcpi hdpmi32 hdpmi32-jemmex hdpmi16 hdpmi32h hdpmi16h smartdrv xmaem emm386)
extras=([bare]="errors breaks-on" [himemx]="errors breaks-on shell-outs traps"
  [jemmex]="errors shell-outs traps ticks" [jemm386]="errors shell-outs traps ticks"
  [hdpmi32]="errors shell-outs traps" [hdpmi32-jemmex]="errors traps" [hdpmi16]="errors traps"
  [smartdrv]="errors")
# The whole table on a bare boot and under HimemX alone (unreal mode),
# the brief one elsewhere.
for name in "${configs[@]}"; do
  table[$name]=brief extras[$name]=${extras[$name]:-}
done
table[bare]=full table[himemx]=full
# XMAEM.SYS installs only on a PS/2 model 80: the BIOS's model byte, the
# last byte but one of its image (FFFF:000Eh), set from FCh to F8h, in a
# copy of qemu's BIOS (bochs takes none but its own).
if [ "$emulator" = qemu ] && [ -f /usr/share/seabios/bios.bin ]; then
  cp /usr/share/seabios/bios.bin "$work/model80.bin" &&
    printf '\xF8' | dd of="$work/model80.bin" bs=1 seek=$(($(stat -c %s "$work/model80.bin") - 2)) \
      conv=notrunc status=none
  qemu_options=([xmaem]="-bios $work/model80.bin")
else
  [ "$emulator" = qemu ] && echo "skipped: MS-DOS 4.00 under XMAEM.SYS: it needs the package seabios"
  others=()
  for name in "${configs[@]}"; do [ "$name" = xmaem ] || others+=("$name"); done
  configs=("${others[@]}")
fi
# Where a program must refuse: the word its one line names.
refusal=([bare/NAMEFITX]="XMS driver" [smartdrv/NAMEFITX]="XMS driver" [novcpi/NAMEFIT]=NOVCPI
  [novcpi/NAMEFITX]=NOVCPI [xmaem/NAMEFIT]="VCPI" [xmaem/NAMEFITX]="VCPI" [emm386/NAMEFIT]="VCPI"
  [emm386/NAMEFITX]="VCPI")
# Neither manager has a NOVCPI switch to remove, and HDPMI32 refuses to run under them.
refusal_false=([xmaem]="HDPMI32|remove NOVCPI" [emm386]="HDPMI32|remove NOVCPI")
refusal_note="NAMEFITX without an XMS driver (bare boot, SMARTDRV.SYS); every case under NOVCPI, XMAEM.SYS"
refusal_note+=" and EMM386.SYS"
# Conventional memory (paragraphs) the flat mode keeps for itself before
# NAMEFIT.COM's heap, as for FreeDOS.
mode_memory=([jemmex]=903 [jemm386]=903)

# What is known to fail and why: CONFIGURATION|CASE (glob patterns) and the
# reason. These rows are run and shown; only the others can fail the test.
# None today: every row of every session must pass.
known_failing=()

config_sys_for() { # CONFIGURATION
  local driver list
  echo "FILES=30"
  echo "BUFFERS=20"
  IFS='|' read -r -a list <<< "${drivers[$1]}"
  for driver in "${list[@]}"; do echo "DEVICE=A:\\$driver"; done
  echo "SHELL=A:\\COMMAND.COM A:\\ /E:512 /P"
}
# COMMAND.COM has no %ERRORLEVEL%: RC.BAT climbs IF ERRORLEVEL from 1 to 255
# (a FOR line of twenty at a time, each under 128 bytes) and writes the last
# that holds.
status_command() { echo "CALL C:\\RC.BAT $1"; }
{
  echo "SET RC=0"
  for ((first = 1; first <= 255; first += 20)); do
    last=$((first + 19 > 255 ? 255 : first + 19))
    printf 'FOR %%%%n IN (%s) DO IF ERRORLEVEL %%%%n SET RC=%%%%n\n' "$(seq -s ' ' $first $last)"
  done
  echo "ECHO %RC%> %1"
  echo "SET RC="
} | sed 's/$/\r/' > "$drive/RC.BAT"
system_disk() { msdos4_disk "$@"; }
