# shellcheck shell=bash disable=SC2034 # the records filled here are read by session_table.sh
# The FreeDOS sessions (kernel 2040, FreeCOM 0.82pl3; booted_dos.sh runs
# them): a configuration of memory managers and DPMI hosts each, every way
# into flat memory with the whole table, a shell-out, DOS ending the program
# inside a call and timer interrupts counted; the hosts that leave ESP's
# upper half set (the H builds), and JemmEx with XMS 2.0 capped at 2 MB,
# with the brief table; read and write errors and Ctrl-C where qemu runs
# them.
#
# Cases listed in known_failing are run and shown, but fail the test only
# when they are not listed: delete a line once its fix has landed.
declare -A drivers
title=([bare]="bare boot" [himemx]="HimemX" [jemmex]="JemmEx" [jemm386]="HimemX + Jemm386"
  [novcpi]="HimemX + Jemm386 NOVCPI" [hdpmi32]="HDPMI32 over HimemX" [hdpmi32-jemmex]="HDPMI32 over JemmEx"
  [hdpmi16]="HDPMI16 over HimemX" [hdpmi32h]="HDPMI32H over HimemX" [hdpmi16h]="HDPMI16H over HimemX"
  [x2max]="JemmEx X2MAX=2048")
drivers=([bare]="" [himemx]="HIMEMX.EXE" [jemmex]="JEMMEX.EXE" [jemm386]="HIMEMX.EXE|JEMM386.EXE"
  [novcpi]="HIMEMX.EXE|JEMM386.EXE NOVCPI" [hdpmi32]="HIMEMX.EXE" [hdpmi32-jemmex]="JEMMEX.EXE"
  [hdpmi16]="HIMEMX.EXE" [hdpmi32h]="HIMEMX.EXE" [hdpmi16h]="HIMEMX.EXE" [x2max]="JEMMEX.EXE X2MAX=2048")
resident=([hdpmi32]="A:\\HDPMI32.EXE -r" [hdpmi32-jemmex]="A:\\HDPMI32.EXE -r" [hdpmi16]="A:\\HDPMI16.EXE -r"
  [hdpmi32h]="A:\\HDPMI32H.EXE -r" [hdpmi16h]="A:\\HDPMI16H.EXE -r")
configs=(bare himemx jemmex jemm386 novcpi hdpmi32 hdpmi32-jemmex hdpmi16 hdpmi32h hdpmi16h x2max)
for name in "${configs[@]}"; do table[$name]=full extras[$name]="errors breaks"; done
# A shell-out and DOS ending the program inside a call in every way in:
# unreal mode, VCPI, DPMI for 32-bit and 16-bit clients; timer interrupts
# where the program reflects them itself, under VCPI.
extras[himemx]+=" shell-outs traps" extras[jemmex]+=" shell-outs traps ticks" extras[jemm386]+=" ticks"
extras[hdpmi32]+=" shell-outs traps" extras[hdpmi16]+=" traps"
# Each of these proves one rule of its host or manager, which every run meets.
for name in hdpmi32h hdpmi16h x2max; do table[$name]=brief extras[$name]=""; done
extras[x2max]="wide-list"
# Where a program must refuse: the word its one line names.
refusal=([novcpi/NAMEFIT]=NOVCPI [novcpi/NAMEFITX]=NOVCPI [bare/NAMEFITX]="XMS driver")
refusal_note="NAMEFITX on a bare boot: no XMS driver; every case under NOVCPI"
# Conventional memory (paragraphs) the flat mode keeps for itself before
# NAMEFIT.COM's heap: under VCPI the page directory and the first page table,
# IDT and TSS, 4 KiB aligned in one block of 902 paragraphs, and its record.
# Under a DPMI host the probe's figure says.
mode_memory=([jemmex]=903 [jemm386]=903 [x2max]=903)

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
system_disk() { freedos_disk "$@"; }
