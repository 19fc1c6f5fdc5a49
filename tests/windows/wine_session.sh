# shellcheck shell=bash
# One wine session for a test of the Windows programs, sourced after `work`
# (a scratch folder) is set: its own prefix, one wineserver kept until the end,
# and the runs through it, each under timeout -k.
#
# Debian's `wine` runs the 32-bit loader once wine32:i386 is installed, and a
# prefix made before by the 64-bit one alone no longer starts (kernel32.dll
# cannot be loaded). So the prefix records the wine and the loader that made it
# and is made again when either has changed.

# The loader `wine` runs: Debian's wrapper script picks /usr/lib/wine/wine
# (32-bit, which hands 64-bit programs to wine64) when it is there; elsewhere
# `wine` is the loader itself.
wine_loader() {
  local wine loader
  wine=$(readlink -f "$(command -v wine)")
  if [ "$(head -c 2 "$wine")" = '#!' ]; then
    for loader in /usr/lib/wine/wine /usr/lib/wine/wine64; do
      [ -x "$loader" ] && echo "$loader" && return
    done
  fi
  echo "$wine"
}

# Whether this wine can run 32-bit programs: the prefix it made holds them.
wine_runs_32_bit() { [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; }

# The loader and the wine in one line, as the prefix records it.
wine_identity() {
  local loader
  loader=$(wine_loader)
  printf '%s, loader %s of %s\n' "$(wine --version 2> /dev/null)" "$loader" "$(stat -L -c %y "$loader")"
}

# Starts the session in PREFIX: exits 77 with a skip line when wine is missing.
# The caller's EXIT trap must call stop_wine_session.
start_wine_session() { # PREFIX
  if ! command -v wine > /dev/null 2>&1; then
    echo "skipped: the Windows programs under wine: they need the packages wine and wine64"
    exit 77
  fi
  mkdir -p "$1"
  WINEPREFIX=$(realpath "$1")  # wine takes only a whole path
  export WINEPREFIX WINEDEBUG=-all LC_ALL=C.UTF-8
  local identity
  identity=$(wine_identity)
  if [ "$(cat "$WINEPREFIX/namefit-wine.txt" 2> /dev/null)" != "$identity" ]; then
    wineserver -k > /dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
  mkdir -p "$WINEPREFIX"
  wineserver -p > /dev/null 2>&1  # the first start below makes the prefix
  timeout -k 5 300 wine cmd /c exit 0 > /dev/null 2>&1 || { echo "wine does not start"; exit 1; }
  echo "$identity" > "$WINEPREFIX/namefit-wine.txt"
}

stop_wine_session() { wineserver -k > /dev/null 2>&1; }

# Exits 77 with a skip line when this wine cannot run the programs of
# WINDOWS_DIR because it lacks their width; fails when it should run them.
need_programs_to_run() { # WINDOWS_DIR
  if timeout -k 5 60 wine "$1/namefit.exe" --version 2> /dev/null | grep -q 'CONTROL.ALT maker'; then return; fi
  if ! wine_runs_32_bit; then
    echo "skipped: $(basename "$1") under wine: this wine runs no 32-bit programs (they need the package" \
      "wine32:i386, after dpkg --add-architecture i386)"
    exit 77
  fi
  echo "$(basename "$1")/namefit.exe does not start under $(wine_identity)"
  exit 1
}

run_wine() { # OUTPUT PROGRAM ARGUMENT...; the status is the command's
  local output=$1
  shift
  timeout -k 5 60 wine "$@" > "$output"
}

# A file's Windows name on wine's drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
