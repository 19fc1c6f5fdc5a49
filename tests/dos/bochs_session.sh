# shellcheck shell=bash
# One booted DOS session in bochs, headless: its display is an RFB server
# nobody needs to join (timeout=0), COM1 goes to serial.txt, and QUIT.COM
# ends it by writing "Shutdown" to port 8900h (status 1). Bochs enforces
# real-mode segment limits and protected-mode rules more strictly than
# qemu's TCG. It has no monitor: no key is sent and no prompt answered, and
# it injects no disk errors; a session that stalls is stopped.
#
# The session folder holds A.IMG, C.IMG and D.IMG. Left there: serial.txt,
# cues, bochs.log, stall.txt, emulator.status and seconds.
bochs_bios=/usr/share/bochs/BIOS-bochs-latest
bochs_vga_bios=/usr/share/vgabios/vgabios.bin

bochs_session() { # FOLDER
  local dir=$1 timeout=900 stall=300 started last_change size=0 cue last_cue="" bochs lock tries
  cat > "$dir/bochsrc" <<END
megs: 32
romimage: file=$bochs_bios
vgaromimage: file=$bochs_vga_bios
floppya: 1_44=$dir/A.IMG, status=inserted
ata0-master: type=disk, path=$dir/C.IMG, mode=flat
ata0-slave: type=disk, path=$dir/D.IMG, mode=flat
boot: floppy
display_library: rfb, options="timeout=0"
com1: enabled=1, mode=file, dev=$dir/serial.txt
speaker: enabled=0
sound: driver=dummy
log: $dir/bochs.log
panic: action=fatal
error: action=report
info: action=ignore, rfb=report
clock: sync=none
END
  echo c > "$dir/commands" # start at once, without the debugger's prompt
  : > "$dir/serial.txt"
  # Two bochs that start at once may both bind one RFB port, and the one
  # whose listen then fails gives up on every other port: the sessions of
  # this work folder start one at a time, each once it listens.
  exec {lock}> "$(dirname "$dir")/bochs.lock"
  flock "$lock"
  timeout -k 5 $timeout bochs -q -f "$dir/bochsrc" -rc "$dir/commands" > "$dir/bochs.out" 2>&1 < /dev/null &
  bochs=$!
  for ((tries = 0; tries < 40; tries++)); do
    grep -q 'listening for connections' "$dir/bochs.log" 2> /dev/null && break
    kill -0 $bochs 2> /dev/null || break
    sleep 0.25
  done
  flock -u "$lock"
  exec {lock}>&-
  started=$SECONDS last_change=$SECONDS
  while kill -0 $bochs 2> /dev/null; do
    sleep 0.5
    if [ "$(stat -c %s "$dir/serial.txt")" != "$size" ]; then
      size=$(stat -c %s "$dir/serial.txt") last_change=$SECONDS
    fi
    cue=$(tr -d '\r' < "$dir/serial.txt" | sed 's/ *$//' | tail -n 1)
    [ "$cue" = "$last_cue" ] || { echo "$((SECONDS - started)) $cue" >> "$dir/cues"; last_cue=$cue; }
    if ((SECONDS - last_change > stall)); then
      { echo "stalled after: $cue"; tail -n 20 "$dir/bochs.log"; } > "$dir/stall.txt"
      kill $bochs
      break
    fi
  done
  wait $bochs
  echo $? > "$dir/emulator.status"
  echo $((SECONDS - started)) > "$dir/seconds"
}
