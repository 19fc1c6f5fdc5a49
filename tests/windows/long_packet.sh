# shellcheck shell=bash
# A packet that takes the programs a while: CONFERENCES conferences, each named
# MAIN and so matched by the first of two description lines, with the former
# CONTROL.ALT beside it; written into the current folder.
long_packet() { # CONFERENCES
  printf 'MAIN         Main board\r\nGENERAL      General chat\r\n' > CONFS.LST
  {
    printf 'A%s\r\n' 1 2 3 4 5 6 7 8 9 10
    printf '%s\r\n' $(($1 - 1))
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%d\r\nMAIN\r\n", i }'
    printf 'HELLO\r\n'
  } > CONTROL.DAT
  printf 'former CONTROL.ALT\r\n' > CONTROL.ALT
}
