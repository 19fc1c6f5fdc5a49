# shellcheck shell=bash
# One booted DOS session in qemu (TCG), watched from outside: the batch file
# writes a cue to COM1 (qemu puts it in serial.txt) before each case; for a
# case whose cue is keyed, the monitor sends Ctrl-C once the program shows on
# the screen; a prompt left waiting is noted and answered; a session that
# stalls is stopped with its screen noted. QUIT.COM, the batch file's last
# line, ends qemu through its isa-debug-exit port (status 1).
#
# The session folder holds A.IMG (the boot floppy), C.IMG and D.IMG, and
# c.blkdebug and d.blkdebug (the sectors to fail). Left there: serial.txt,
# cues (seconds into the session, then the cue or "key"), monitor.log,
# prompts.txt, stall.txt, emulator.status and seconds.

# The text screen (80 by 25 at B800:0), read through the monitor: a row a
# line, blank rows left out.
screen_text() { # MONITOR_FD MONITOR_LOG
  local from
  from=$(($(stat -c %s "$2") + 1))
  echo 'xp /2000hx 0xb8000' 1>&"$1" 2> /dev/null
  sleep 1
  tail -c +$from "$2" | tr -d '\r' | awk '
    function hex(s,  i, v) {
      v = 0
      for (i = 3; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    /^[0-9a-f]+: / {
      for (f = 2; f <= NF; f++) {
        c = hex($f) % 256; if (c < 32 || c > 126) c = 32; row = row sprintf("%c", c)
        if (++n % 80 == 0) { sub(/ +$/, "", row); if (row != "") print row; row = "" }
      }
    }'
}
# A prompt waits on the screen's last row: DOS's critical-error question or
# the shell's "Terminate batch file '...' (Yes/No/All) ?" (MS-DOS: "Terminate
# batch job (Y/N)?"). Noted against the case under way and answered (Fail,
# No), so that the session goes on.
answer_prompt() { # MONITOR_FD MONITOR_LOG CASE PROMPTS_FILE
  local prompt
  prompt=$(screen_text "$1" "$2" | tail -n 1 | grep -E '(\(F\)ail|Fail|\(Y/N\)|\(Yes/No/All\)) ?\?? *$')
  [ -n "$prompt" ] || return
  grep -qxF "$3: $prompt" "$4" 2> /dev/null && return
  echo "$3: $prompt" >> "$4"
  case "$prompt" in *ail*) echo "sendkey f" >&"$1" ;; *) echo "sendkey n" >&"$1" ;; esac
}
# The keyed case's program has begun: its handler is armed before it writes
# its first line, and a Ctrl-C is its. The screen was cleared before the cue,
# so whatever it shows is the program's (its first lines soon scroll away
# under the dots); an answer the monitor gives late only delays the key.
program_begun() { # MONITOR_FD MONITOR_LOG
  screen_text "$1" "$2" | grep -q '[^ ]'
}

qemu_session() { # FOLDER KEYED_CUES QEMU_OPTION...
  local dir=$1 keyed=" $2 " fd started last_change last_look=0 size cue last_cue="" handled="" waiting=""
  local timeout=900 stall=300 qemu
  shift 2
  mkfifo "$dir/monitor"
  : > "$dir/serial.txt"
  timeout -k 5 $timeout qemu-system-i386 -accel tcg -m 32 -display none -boot a "$@" \
    -drive file="$dir/A.IMG",format=raw,if=floppy \
    -drive file="blkdebug:$dir/c.blkdebug:$dir/C.IMG",format=raw,if=ide,index=0,rerror=report,werror=report \
    -drive file="blkdebug:$dir/d.blkdebug:$dir/D.IMG",format=raw,if=ide,index=1,rerror=report,werror=report \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -serial file:"$dir/serial.txt" \
    -monitor stdio < "$dir/monitor" > "$dir/monitor.log" 2>&1 &
  qemu=$!
  exec {fd}> "$dir/monitor"
  started=$SECONDS last_change=$SECONDS size=0
  while kill -0 $qemu 2> /dev/null; do
    sleep 0.5
    if [ "$(stat -c %s "$dir/serial.txt")" != "$size" ]; then
      size=$(stat -c %s "$dir/serial.txt") last_change=$SECONDS
    fi
    cue=$(tr -d '\r' < "$dir/serial.txt" | sed 's/ *$//' | tail -n 1)
    [ "$cue" = "$last_cue" ] || { echo "$((SECONDS - started)) $cue" >> "$dir/cues"; last_cue=$cue; }
    case "$keyed" in *" $cue "*)
      case " $handled " in *" $cue "*) ;; *) handled+=" $cue" waiting=$cue ;; esac ;;
    esac
    if [ -n "$waiting" ]; then
      if [ "$cue" != "$waiting" ]; then
        waiting="" # ended before it began: judged as it is
      elif program_begun "$fd" "$dir/monitor.log"; then
        echo "sendkey ctrl-c" >&"$fd"
        echo "$((SECONDS - started)) key" >> "$dir/cues"
        waiting=""
      fi
    fi
    if ((SECONDS - last_change >= 4 && SECONDS - last_look >= 4)); then # quiet: is a prompt waiting?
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
  echo $? > "$dir/emulator.status"
  exec {fd}>&-
  echo $((SECONDS - started)) > "$dir/seconds"
}
