#!/usr/bin/env bash
# The Windows programs under wine against the POSIX programs on the same files,
# case by case: console bytes (redirected), exit status and every file of the
# case's folder, byte for byte. One wine session (one wineserver, kept until
# the end) runs every case; its prefix lives in the build folder.
# Rows through namefit-seam.exe make the Win32 calls do what wine will not do
# on demand: a full disk, a console, Ctrl-C, Ctrl-Break and a closed window at
# a chosen call, a file held open without sharing.
#
# Usage: wine_end_to_end.sh SOURCE_DIR WINDOWS_DIR REAL_PROGRAM PROTECTED_PROGRAM PREFIX_DIR [REPORT]
# WINDOWS_DIR holds the x86-64 or the i686 programs; the i686 ones are skipped
# where this wine runs no 32-bit programs.
# REALDATA (default: the shared/realdata folder beside the checkout) holds real
# packets; their rows are skipped when it is absent.
set -u
source_dir=$(realpath "$1") windows_dir=$(realpath "$2") real=$(realpath "$3") protected=$(realpath "$4")
prefix=$5 report=${6:-}
skip=77

if ! command -v wine > /dev/null 2>&1; then
  echo "skipped: the Windows programs under wine: they need the packages wine and wine64"
  exit $skip
fi

work=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8
trap 'wineserver -k > /dev/null 2>&1; rm -rf "$work"' EXIT
fixtures=$work/fixtures host=$work/host guest=$work/wine
mkdir -p "$fixtures" "$host" "$guest" "$prefix"
# One session: the server stays until the trap ends it; the first start makes the prefix.
wineserver -p > /dev/null 2>&1
timeout -k 5 300 wine cmd /c exit 0 > /dev/null 2>&1 || { echo "wine does not start"; exit 1; }
if ! timeout -k 5 60 wine "$windows_dir/namefit.exe" --version 2> /dev/null | grep -q 'CONTROL.ALT maker'; then
  echo "skipped: $(basename "$windows_dir") under wine: this wine does not run them (32-bit programs need the package wine32)"
  exit $skip
fi

run_wine() { # OUTPUT PROGRAM ARGUMENT...; the status is the command's
  local output=$1
  shift
  timeout -k 5 60 wine "$@" > "$output"
}

# shellcheck source=../fixtures.sh
source "$source_dir/tests/fixtures.sh"

# ---- Fixtures of this table only.
no_former() { cp "$source_dir/examples/CONFS.LST" "$source_dir/examples/CONTROL.DAT" .; }
lower_case() { cp "$source_dir/examples/CONFS.LST" confs.lst; cp "$source_dir/examples/CONTROL.DAT" control.dat; former; }
blanks() { sample; mv CONFS.LST "MY CONFS.LST"; mkdir "OUT DIR"; }
letters() { sample; mv CONFS.LST "Ünïcødé конфы.lst"; mkdir "Ausgabe-Ordner"; }

# ---- The table: name, Windows program, arguments (one per element), note,
# fixture. posix_args: what the POSIX program gets instead, where a row sets it;
# seams: the row's NAMEFIT_SEAM (namefit-seam.exe runs it); expects: how the
# row is judged when not as the POSIX run: "same" or a rule below.
names=() programs=() notes=() seams=() expects=() arguments=() posix_args=()
count=0
add() { # NAME PROGRAM "ARG ..." NOTE FIXTURE... (arguments are split at |)
  local id
  id=$(printf 'W%02d' $count)
  names+=("$1") programs+=("$2") arguments+=("$3") posix_args+=("$3") notes+=("$4") seams+=("") expects+=(same)
  shift 4
  mkdir -p "$fixtures/$id"
  (cd "$fixtures/$id" && "$@")
  cp -a "$fixtures/$id" "$host/$id"
  cp -a "$fixtures/$id" "$guest/$id"
  count=$((count + 1))
}
last=0
set_last() { last=$((count - 1)); }
open_note="Windows refuses with its own number, POSIX with errno; an open failure shows no number"

add "sample packet" namefit "CONFS.LST" "" sample
add "sample packet" namefit-real "CONFS.LST" "" sample
add "usage screen" namefit "" "" true
add "--help" namefit "--help" "" true
add "--version" namefit "--version" "" true
add "no description file" namefit "MISSING.LST" "$open_note: 2 and ENOENT (2)" no_descriptions
add "no CONTROL.DAT" namefit "CONFS.LST" "$open_note: 2 and ENOENT (2)" no_control
add "CONTROL.ALT in a folder that is not there" namefit "CONFS.LST|CONTROL.DAT|NODIR/CONTROL.ALT" \
  "$open_note: 3 and ENOENT (2)" sample
add "CONTROL.ALT is a folder" namefit "CONFS.LST" "$open_note: 5 and EISDIR (21)" directory_in_the_way
add "empty description file name" namefit "|CONTROL.DAT" "an empty argument names no file" sample
add "empty CONTROL.DAT name" namefit "CONFS.LST||CONTROL.ALT" "an empty argument names no file" sample
add "truncated CONTROL.DAT" namefit "CONFS.LST" "" truncated
add "truncated CONTROL.DAT" namefit-real "CONFS.LST" "" truncated
add "bad number" namefit "CONFS.LST" "" bad_number
add "output over its own input" namefit "CONFS.LST|CONTROL.DAT|CONTROL.DAT" "" sample
add "read-only CONTROL.ALT" namefit "CONFS.LST" \
  "by design: the read-only attribute is refused like a failed create (99, former kept); POSIX as root replaces it" read_only
expects[$((count - 1))]=refused
add "lower-case control.dat and confs.lst" namefit "CONFS.LST" "names are case-blind on Windows; POSIX finds the one entry that differs in case" lower_case
add "names with blanks" namefit "MY CONFS.LST|CONTROL.DAT|OUT DIR/CONTROL.ALT" "" blanks
add "non-ASCII names" namefit "Ünïcødé конфы.lst|CONTROL.DAT|Ausgabe-Ordner/Überschrift.ALT" \
  "UTF-16 on Windows, the same UTF-8 bytes in the messages" letters
# 127 two-byte letters and one more byte: 255 bytes of UTF-8 but 128 UTF-16 units.
long_name=$(printf 'é%.0s' $(seq 127))
long_name_fixture() { sample; mv CONFS.LST "${long_name}a"; }
add "description file name of 255 UTF-8 bytes" namefit "${long_name}a" "the 255-byte rule counts UTF-8 bytes" long_name_fixture
add "description file name of 256 UTF-8 bytes" namefit "${long_name}ab" "refused before any open: 99" long_name_fixture
add "NUL as CONTROL.ALT" namefit "CONFS.LST|CONTROL.DAT|NUL" "by design: POSIX is given /dev/null; the messages name each" sample
posix_args[$((count - 1))]="CONFS.LST|CONTROL.DAT|/dev/null"
expects[$((count - 1))]=nul
add "64,081-line limit" namefit "CONFS.LST" "" limit_lines
add "memory guard, 40-byte lines" namefit-real "CONFS.LST" "" forty_byte_lines
if [ -n "$realdata" ]; then
  add "real: qbbs-synchronet-vert + fidonet.na" namefit "CONFS.LST" "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: qbbs-synchronet-vert + fidonet.na" namefit-real "CONFS.LST" "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: icy_board-pcboard + fsxnet.na" namefit "CONFS.LST" "" \
    real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
  add "real: pyqwk-maximus-benden + fsxnet-2021-10.na" namefit "CONFS.LST" "" \
    real_packet pyqwk-maximus-benden/CONTROL.DAT fsxnet-echolist/fsxnet-2021-10.na
  add "real: vision3-testbbs-live + fidonet.na" namefit "CONFS.LST" "" \
    real_packet vision3-testbbs-live/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: vision3-generated + fidonet.na" namefit "CONFS.LST" "" \
    real_packet vision3-generated/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  for synthetic in ANSI_DEMO DEMO1 MULTICNF; do
    add "real: qwknet-synthetic $synthetic + fsxnet.na" namefit "CONFS.LST" "" \
      real_packet "qwknet-synthetic/$synthetic.CONTROL.DAT" fsxnet-echolist/fsxnet.na
  done
else
  echo "skipped: the real packets' Windows rows: no realdata folder (set REALDATA)"
fi

# From a batch file, as README.TXT shows: cmd.exe splits nothing, the program
# gets the line as typed; the status is what %ERRORLEVEL% says.
add "batch file: quoted name, %ERRORLEVEL%" namefit "MY CONFS.LST" "" blanks
expects[$((count - 1))]=batch
add "batch file: bad number, %ERRORLEVEL%" namefit "CONFS.LST" "" bad_number
expects[$((count - 1))]=batch

# Through the seam. The console there is WriteConsoleW's, judged as the rule
# says: valid UTF-8 as its characters, every other byte (the FE of ■) as its
# code page 437 character; writeFile#1 is then the first write of CONTROL.ALT.
seam_row() { # NAME SEAM EXPECT NOTE FIXTURE...
  add "$1" namefit-seam "CONFS.LST" "$4" "${@:5}"
  seams[$((count - 1))]="console=CONSOLE.TXT $2"
  expects[$((count - 1))]=$3
}
seam_row "console: WriteConsoleW" "" console "the characters of the POSIX bytes: ■ is U+25A0" sample
seam_row "console: non-ASCII name" "" console "its UTF-8 shows as its letters" letters
arguments[$((count - 1))]="Ünïcødé конфы.lst"
posix_args[$((count - 1))]="Ünïcødé конфы.lst"
seam_row "full disk (112) at the first write of CONTROL.ALT" "fail=writeFile#1:112" "101" \
  "the full-disk rule: 101 and its report, the former kept, nothing left" sample
seam_row "short write of CONTROL.ALT" "short=writeFile#1" "101" "the same for a write that takes fewer bytes" sample
seam_row "ReplaceFileW refused (5)" "fail=replaceFile#1:5" "5" "its number as it is: 5 and its report; former kept, nothing left" sample
seam_row "held open without sharing" "hold=CONTROL.ALT" refused "refused like a failed create: 99, the former kept" sample
seam_row "Ctrl-C while CONFS.LST is read" "ctrl=readFile#1:c" "255" "255, no report, the former kept, nothing left" sample
seam_row "Ctrl-Break as the new file is made" "ctrl=createFile#4:break" "255" "the same" sample
seam_row "Ctrl-C while a read waits (a pipe)" "wait=readFile#1 ctrl=readFile#1:c" "255" \
  "CancelSynchronousIo breaks the read off: 255, the former kept, nothing left" sample
seam_row "Ctrl-C at the flush of CONTROL.ALT" "ctrl=flushFileBuffers#1:c" "255" "the same: the new file deleted" sample
seam_row "window closed while CONTROL.ALT is written" "ctrl=writeFile#1:close" "255" \
  "the temporary file removed before the process ends" sample
seam_row "Ctrl-C at ReplaceFileW" "ctrl=replaceFile#1:c" same "from the replacement on: as if no Ctrl-C had come" sample
seam_row "Ctrl-C at MoveFileExW (no former)" "ctrl=moveFileEx#1:c" same "the same where no former file exists" no_former

# A Ctrl-C as each of the first calls through the seam begins: before the
# replacement 255, the former kept, nothing left, the console so far; from the
# replacement on as if none had come.
for n in $(seq 1 "${CTRL_C_CALLS:-40}"); do
  seam_row "Ctrl-C at call $n" "ctrl=any#$n:c" sweep "" sample
done

# ---- The POSIX programs.
split_args() { # "A|B|C" -> the array `split`
  split=()
  [ -z "$1" ] && return
  local rest=$1
  while :; do
    split+=("${rest%%|*}")
    [ "$rest" = "${rest#*|}" ] && break
    rest=${rest#*|}
  done
}
posix_status=()
for ((i = 0; i < count; i++)); do
  id=$(printf 'W%02d' $i)
  program=$real
  case "${programs[$i]}" in namefit | namefit-seam) program=$protected ;; esac
  split_args "${posix_args[$i]}"
  (cd "$host/$id" && exec "$program" "${split[@]}" > "$work/$id.posix")
  posix_status+=($?)
done

# ---- wine: every case in the one session.
wine_status=()
for ((i = 0; i < count; i++)); do
  id=$(printf 'W%02d' $i)
  split_args "${arguments[$i]}"
  rules=${seams[$i]//CONSOLE.TXT/Z:$work/$id.console}
  if [ "${expects[$i]}" = batch ]; then
    windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
    printf '@ECHO OFF\r\n"%s" "%s" > "%s"\r\nECHO %%ERRORLEVEL%%> "%s"\r\n' "$(windows_path "$windows_dir/${programs[$i]}.exe")" \
      "${arguments[$i]}" "$(windows_path "$work/$id.wine")" "$(windows_path "$work/$id.status")" > "$work/$id.bat"
    (cd "$guest/$id" && run_wine /dev/null cmd /c "$(windows_path "$work/$id.bat")")
    wine_status+=("$(tr -d '\r\n ' < "$work/$id.status" 2> /dev/null || echo none)")
    continue
  fi
  (cd "$guest/$id" && NAMEFIT_SEAM="$rules" run_wine "$work/$id.wine" "$windows_dir/${programs[$i]}.exe" "${split[@]}")
  wine_status+=($?)
done

# The console's characters for bytes that are ASCII, FE and valid UTF-8.
as_console() { sed 's/\xFE/■/g' "$1" | iconv -f UTF-8 -t UTF-16LE; }
folder_row=$(for ((i = 0; i < count; i++)); do [ "${names[$i]}" = "CONTROL.ALT is a folder" ] && printf 'W%02d' $i && break; done)

# Whether CONSOLE begins with PREFIX; the rest goes to REST.
begins_with() { # CONSOLE PREFIX REST
  head -c "$(stat -c %s "$2")" "$1" | cmp -s - "$2" && tail -c +$(($(stat -c %s "$2") + 1)) "$1" > "$3"
}

failed=0 sweep=()
results=$work/results
printf '| case | program | POSIX | wine | note |\n|---|---|---|---|---|\n' > "$results"
for ((i = 0; i < count; i++)); do
  id=$(printf 'W%02d' $i)
  status=${wine_status[$i]} dir=$guest/$id
  console=$work/$id.wine expected=$work/$id.posix expected_status=${posix_status[$i]} expected_dir=$host/$id
  extra=""
  if [ -n "${seams[$i]}" ]; then
    console=$work/$id.console
    [ -s "$work/$id.wine" ] && extra+=" bytes through WriteFile;"
    as_console "$work/$id.posix" > "$work/$id.expected" && expected=$work/$id.expected
  fi
  case "${expects[$i]}" in
    same | console | batch) ;;
    refused) # 99 and the create message, the case's files as they were
      expected=$work/$folder_row.posix expected_status=99 expected_dir=$fixtures/$id
      [ -n "${seams[$i]}" ] && as_console "$expected" > "$work/$id.expected" && expected=$work/$id.expected ;;
    nul)
      sed 's|/dev/null|NUL|g' "$work/$id.posix" > "$work/$id.expected" && expected=$work/$id.expected ;;
    sweep) # either of the two outcomes
      if [ "$status" = 0 ]; then
        expected_status=0
      else
        expected_status=255 expected_dir=$fixtures/$id
        begins_with "$expected" "$console" /dev/null || extra+=" console;"
        expected=-
      fi ;;
    255) # the console up to the moment, no report; the case's files as they were
      expected_status=255 expected_dir=$fixtures/$id
      begins_with "$expected" "$console" /dev/null || extra+=" console;"
      expected=- ;;
    *) # all of the run's console, then the report; the case's files as they were
      expected_status=${expects[$i]} expected_dir=$fixtures/$id
      if begins_with "$console" "$expected" "$work/$id.rest"; then
        iconv -f UTF-16LE -t UTF-8 "$work/$id.rest" | tr -d '\r' |
          grep -Eqx "Runtime error $(printf '%03d' "${expects[$i]}") at 0001:[0-9A-F]{4}\." || extra+=" report;"
      else
        extra+=" console;"
      fi
      expected=- ;;
  esac
  problems=$extra$(differences "$dir" "$console" "$status" "$expected_dir" "$expected" "$expected_status")
  result=$(verdict "$status" "$problems")
  case "${expects[$i]}" in same | batch | console) ;; *) result=${result/, same/, as expected} ;; esac
  case "$result" in *DIFFERS*) failed=1 ;; esac
  if [ "${expects[$i]}" = sweep ]; then  # one row for all of them
    sweep+=("${names[$i]#Ctrl-C at call } $status ${problems:-ok}")
    continue
  fi
  printf '| %s | %s | %s | %s | %s |\n' "${names[$i]}" "${programs[$i]}.exe" "${posix_status[$i]}" "$result" "${notes[$i]}" >> "$results"
done
if [ ${#sweep[@]} -gt 0 ]; then
  # "calls 1-34: 255; 35-40: 0", each call as expected or the problems of those that are not.
  summary=$(printf '%s\n' "${sweep[@]}" | awk '
    BEGIN { status = "none" }
    { if ($2 "" != status) { if (NR > 1) printf "%s%s: %s; ", first, (last != first ? "-" last : ""), status; first = $1; status = $2 }
      last = $1; if ($3 != "ok") { $1 = "call " $1 ":"; $2 = ""; bad = bad " " $0 } }
    END { printf "%s%s: %s", first, (last != first ? "-" last : ""), status; if (bad != "") printf "; DIFFERS:%s", bad }')
  # Once a Ctrl-C changes nothing, none later does: one commit point.
  order=$(printf '%s\n' "${sweep[@]}" | awk '{ printf "%s ", $2 }')
  [[ "$order" =~ ^(0\ )?(255\ )+(0\ )+$ ]] || summary+="; DIFFERS: not one commit point"
  case "$summary" in *DIFFERS*) failed=1 ;; *) summary+=", all as expected" ;; esac
  printf '| Ctrl-C as each of the first %s calls begins | namefit-seam.exe | 0 | calls %s | before the replacement 255, the former kept, nothing left, the console so far; from it on the whole run (call 1 comes before the handler is installed) |\n' \
    "${#sweep[@]}" "$summary" >> "$results"
fi

# ---- wine's own console, on a terminal (a pty made by script, 200 columns):
# GetConsoleMode succeeds there, so this is WriteConsoleW and a Ctrl-C typed
# into the console. What the terminal shows, without wine's cursor moves, is
# what namefit shows on a UTF-8 terminal. In the second row the description
# file is CON, whose read waits for the keyboard until the Ctrl-C breaks it.
# The keys go once the program has said what it loads, however slowly wine
# starts on a loaded machine; then the terminal stays open 3 seconds more.
# The typed Ctrl-C is a SIGINT to the terminal's foreground group, so the
# shell that script starts (whatever $SHELL says) must not wait there: it
# execs the program, whose status is then the row's.
on_terminal() { # KEYS OUTPUT COMMAND (in the current folder); the status is the command's
  local tries
  {
    if [ -n "$1" ]; then
      for ((tries = 0; tries < 400; tries++)); do grep -q 'Loading' "$2" 2> /dev/null && break; sleep 0.1; done
      sleep 0.5
      printf "$1"
    fi
    sleep 3
  } | SHELL=/bin/sh timeout -k 5 60 script -qfec "stty cols 200; exec $3" /dev/null > "$2"
}
shown() { perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[a-zA-Z]//g; s/\r//g; s/\^C//g' "$1"; }
terminal_row() { # NAME KEYS WINDOWS_ARGUMENT POSIX_ARGUMENT EXPECTED_STATUS NOTE
  local id=T$((terminal_rows++)) problems="" status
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
    head -n 4 "$work/$id.posix-shown" | sed 's/Loading CONFS.LST/Loading CON/' | head -c -1 > "$work/$id.posix-shown.cut"
    mv "$work/$id.posix-shown.cut" "$work/$id.posix-shown"
    tr -d '\n' < "$work/$id.wine-shown" | cmp -s - <(tr -d '\n' < "$work/$id.posix-shown") || problems+=" console;"
  else
    cmp -s "$work/$id.wine-shown" "$work/$id.posix-shown" || problems+=" console;"
  fi
  grep -q '■' "$work/$id.wine-shown" || problems+=" no ■;"
  problems+=$(differences "$guest/$id" - "$status" "$expected_dir" - "$5")
  result=$(verdict "$status" "$problems")
  case "$result" in *DIFFERS*) failed=1 ;; esac
  printf '| %s | namefit.exe | %s | %s | %s |\n' "$1" "$5" "$result" "$6" >> "$results"
}
terminal_rows=0
if command -v script > /dev/null 2>&1 && command -v perl > /dev/null 2>&1; then
  terminal_row "wine's console on a terminal" "" "CONFS.LST" "CONFS.LST" 0 \
    "WriteConsoleW: ■ and the rest as namefit shows them on a UTF-8 terminal"
  terminal_row "Ctrl-C typed while CON is read" '\003' "CON" "CONFS.LST" 255 \
    "the console's own Ctrl-C breaks the waiting read: 255, the former kept, nothing left"
else
  echo "skipped: the wine console rows: they need script (bsdutils) and perl"
fi

{
  cat "$results"
  echo
  echo "namefit.exe $(stat -c %s "$windows_dir/namefit.exe") bytes, namefit-real.exe $(stat -c %s "$windows_dir/namefit-real.exe") bytes ($(basename "$windows_dir"))"
} > "$work/summary"
cat "$work/summary"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
