# shellcheck shell=bash
# A packet that takes the programs a while: CONFERENCES conferences, each named
# MAIN and so matched by the first of two description lines, with the former
# CONTROL.ALT beside it; written into the current folder. Sourced after
# tests/fixtures.sh.
long_packet() { # CONFERENCES
  descriptions
  {
    header $(($1 - 1))
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%d\r\nMAIN\r\n", i }'
    printf 'HELLO\r\n'
  } > CONTROL.DAT
  former
}
