# What the dosbox benchmarks share (sourced): the configuration of dosbox's
# real-mode default, CLOCK.COM, the headless session and the readings.
# shellcheck shell=bash

# The one line and status 77 of a benchmark that cannot run without dosbox.
require_dosbox() { # WHAT
  command -v dosbox > /dev/null 2>&1 && return 0
  echo "skipped: $1: no dosbox (the package dosbox)"
  exit 77
}

# A scratch folder, gone at the end, with drive C: of a session in it and
# its OUT folder: sets `work` and `drive`.
dosbox_scratch() {
  work=$(mktemp -d)
  # shellcheck disable=SC2064 # the folder of this call
  trap "rm -rf '$work'" EXIT
  drive=$work/c
  mkdir -p "$drive/OUT"
}

# [cpu] core=normal, cycles=fixed 3000; [dos] as it comes (XMS, EMS, UMBs);
# no screen and no sound, which cost the emulated machine nothing.
dosbox_conf() {
  printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=fixed 3000\n'
  printf '[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n'
  printf '[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n'
}

# A .COM from one of bench/'s assembly files.
dos_tool() { # SOURCE.S OUTPUT.COM
  cc -m16 -c "$1" -o "$2.o" && ld -m elf_i386 -Ttext=0x100 -e _start --oformat=binary -o "$2" "$2.o" && rm -f "$2.o"
}

# One session, drive C: at DRIVE, running BATCH there; its log in DRIVE.log.
# A hung DOS program makes dosbox ignore SIGTERM: hence -k.
dosbox_session() { # DRIVE BATCH SECONDS
  dosbox_conf > "$1.conf"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 "$3" \
    dosbox -conf "$1.conf" -c "mount c $1" -c "c:" -c "CALL $2" -c "exit" > "$1.log" 2>&1 || {
    echo "dosbox failed or hung:" >&2
    cat "$1.log" >&2
    return 1
  }
}

# CLOCK.COM's reading: BIOS ticks and the position in the tick (1/65,536 of
# one), in hex, as timer counts since midnight; the BIOS count starts again
# at midnight, after 1,573,040 ticks.
reading_counts() { # READING
  local ticks position
  read -r ticks position < <(tr -d '\r' < "$1") || return 1
  echo $((0x$ticks * 65536 + 0x$position))
}
elapsed_counts() { # FIRST SECOND: timer counts between two readings
  local first second
  first=$(reading_counts "$1") && second=$(reading_counts "$2") || return 1
  [ "$second" -lt "$first" ] && second=$((second + 1573040 * 65536))
  echo $((second - first))
}
# The timer counts 1,193,182 a second; dosbox runs 3,000 cycles a millisecond.
seconds_of() { awk -v counts="$1" 'BEGIN { printf "%.4f\n", counts / 1193182 }'; }
cycles_of() { awk -v counts="$1" 'BEGIN { printf "%.0f\n", counts / 1193182 * 3000000 }'; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
