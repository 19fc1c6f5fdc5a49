# shellcheck shell=bash
# The set-up of a case in which the Windows programs run long under wine:
# `work`, a scratch folder removed at the exit, the wine session, and in
# $work/fixture a packet of CONFERENCES conferences, each named MAIN and so
# matched by the first of two description lines, with the former CONTROL.ALT
# beside it. Sourced after source_dir is set, then set_up_long_run.
: "${source_dir:?}"
# shellcheck source=wine_session.sh
source "$source_dir/tests/windows/wine_session.sh"

long_packet() { # CONFERENCES
  descriptions
  {
    header $(($1 - 1))
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%d\r\nMAIN\r\n", i }'
    printf 'HELLO\r\n'
  } > CONTROL.DAT
  former
}

set_up_long_run() { # PREFIX_DIR WINDOWS_DIR CONFERENCES
  work=$(mktemp -d)
  trap 'stop_wine_session; rm -rf "$work"' EXIT
  # shellcheck source=../fixtures.sh
  source "$source_dir/tests/fixtures.sh"
  start_wine_session "$1"
  need_programs_to_run "$2"
  mkdir -p "$work/fixture" && (cd "$work/fixture" && long_packet "$3")
}

# What a run left in FOLDER beside the packet's three files, on one line.
left_beside_the_files() { # FOLDER
  (cd "$1" && find . -mindepth 1 | sort | grep -vxF -e ./CONFS.LST -e ./CONTROL.DAT -e ./CONTROL.ALT | tr '\n' ' ')
}
