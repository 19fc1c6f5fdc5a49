# shellcheck shell=bash
# The rows in wine's own console on a terminal (a pty made by script, 200
# columns), sourced by wine_end_to_end.sh, which lists them:
# GetConsoleMode succeeds there, so this is WriteConsoleW and a Ctrl-C typed
# into the console. What the terminal shows, without wine's cursor moves, is
# what namefit shows on a UTF-8 terminal. In the second row the description
# file is CON, whose read waits for the keyboard until the Ctrl-C breaks it.
# The keys go once the program has said what it loads, however slowly wine
# starts on a loaded machine; then the terminal stays open 3 seconds more.
# The typed Ctrl-C is a SIGINT to the terminal's foreground group, so the
# shell that script starts (whatever $SHELL says) must not wait there: it
# execs the program, whose status is then the row's.
# terminal_row adds a line to $results and fails when the row differs.

# From the caller: the folders, the POSIX program, the Windows programs' folder, the results table.
: "${work:?}" "${fixtures:?}" "${host:?}" "${guest:?}" "${protected:?}" "${windows_dir:?}" "${results:?}"
terminal_rows=0

on_terminal() { # KEYS OUTPUT COMMAND (in the current folder); the status is the command's
  local tries
  {
    if [ -n "$1" ]; then
      for ((tries = 0; tries < 400; tries++)); do grep -q 'Loading' "$2" 2> /dev/null && break; sleep 0.1; done
      sleep 0.5
      printf '%b' "$1"
    fi
    sleep 3
  } | SHELL=/bin/sh timeout -k 5 60 script -qfec "stty cols 200; exec $3" /dev/null > "$2"
}
shown() { perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[a-zA-Z]//g; s/\r//g; s/\^C//g' "$1"; }

# EXPECTED_STATUS 255: the console up to the Ctrl-C, the files as they were;
# 0: what namefit shows, the files as namefit leaves them.
terminal_row() { # NAME KEYS WINDOWS_ARGUMENT POSIX_ARGUMENT EXPECTED_STATUS NOTE
  local id=T$((terminal_rows++)) problems="" status expected_dir
  mkdir -p "$fixtures/$id" && (cd "$fixtures/$id" && sample)
  cp -a "$fixtures/$id" "$host/$id" && cp -a "$fixtures/$id" "$guest/$id"
  (cd "$host/$id" && on_terminal "" "$work/$id.posix" "env LC_ALL=C.UTF-8 $protected $4")
  (cd "$guest/$id" && on_terminal "$2" "$work/$id.wine" "wine $windows_dir/namefit.exe $3")
  status=$?
  shown "$work/$id.posix" > "$work/$id.posix-shown"
  shown "$work/$id.wine" > "$work/$id.wine-shown"
  expected_dir=$host/$id
  if [ "$5" = 255 ]; then
    expected_dir=$fixtures/$id
    head -n 4 "$work/$id.posix-shown" | sed 's/Loading CONFS.LST/Loading CON/' | head -c -1 \
      > "$work/$id.posix-shown.cut"
    mv "$work/$id.posix-shown.cut" "$work/$id.posix-shown"
    tr -d '\n' < "$work/$id.wine-shown" | cmp -s - <(tr -d '\n' < "$work/$id.posix-shown") || problems+=" console;"
  else
    cmp -s "$work/$id.wine-shown" "$work/$id.posix-shown" || problems+=" console;"
  fi
  grep -q '■' "$work/$id.wine-shown" || problems+=" no ■;"
  problems+=$(differences "$guest/$id" - "$status" "$expected_dir" - "$5")
  result=$(verdict "$status" "$problems")
  printf '| %s | namefit.exe | %s | %s | %s | %s |\n' "$1" "$5" "$5" "$result" "$6" >> "$results"
  [ -z "$problems" ]
}

