# shellcheck shell=bash
# The fixtures the Windows and the DOS tables share, each written into the
# current directory, and how a case is compared; sourced after source_dir and
# work are set. realdata: the folder of
# real packets (REALDATA, or shared/realdata beside the checkout), or empty.
: "${source_dir:?}" "${work:?}"

realdata=${REALDATA:-}
if [ -z "$realdata" ]; then
  for candidate in "$source_dir/../shared/realdata" "$source_dir/../../shared/realdata"; do
    [ -d "$candidate" ] && realdata=$candidate && break
  done
fi

# ---- Fixtures, written into the current directory.
sample() { cp "$source_dir/examples/CONFS.LST" "$source_dir/examples/CONTROL.DAT" .; former; }
former() { printf 'former CONTROL.ALT\r\n' > CONTROL.ALT; }
header() { printf 'A%s\r\n' 1 2 3 4 5 6 7 8 9 10; printf '%s\r\n' "$1"; }
descriptions() { printf 'MAIN         Main board\r\nGENERAL      General chat\r\n' > CONFS.LST; }
truncated() { descriptions; { header 4; printf '%s\r\n' 0 MAIN 1 GENERAL; } > CONTROL.DAT; former; }
bad_number() { descriptions; { header 1; printf '%s\r\n' 0 MAIN 12a GENERAL HELLO; } > CONTROL.DAT; former; }
no_descriptions() { cp "$source_dir/examples/CONTROL.DAT" .; }
no_control() { cp "$source_dir/examples/CONFS.LST" .; }
directory_in_the_way() { sample; rm CONTROL.ALT; mkdir CONTROL.ALT; }
read_only() { sample; chmod 444 CONTROL.ALT; }
# Lines of 40 characters, more than conventional memory holds.
forty_byte_lines() {
  awk 'BEGIN { for (i = 0; i < 16000; i++) printf "L%07d %31s\r\n", i, "forty bytes before the line end" }' > CONFS.LST
  cp "$source_dir/examples/CONTROL.DAT" .
  former
}
# The full 64081 lines and some beyond; names of the last stored lines match.
limit_lines() {
  awk 'BEGIN { for (i = 0; i < 64100; i++) printf "D%06d description %d\r\n", i, i }' > CONFS.LST
  { header 2; printf '%s\r\n' 1 D064080 2 D064081 3 D000000 HELLO; } > CONTROL.DAT
  former
}
real_packet() { # CONTROL.DAT ECHOLIST
  cp "$realdata/$1" CONTROL.DAT
  cp "$realdata/$2" CONFS.LST
  former
}

# ---- Comparing a case with its expectation.
# Prints what differs, nothing when all is the same. EXPECTED_CONSOLE NUL: the
# console must be empty; -: it is not compared.
differences() { # DIRECTORY CONSOLE STATUS EXPECTED_DIRECTORY EXPECTED_CONSOLE EXPECTED_STATUS
  local problems="" file
  [ "$3" = "$6" ] || problems+=" status;"
  if [ "$5" = - ]; then
    :
  elif [ "$5" = NUL ]; then
    [ ! -s "$2" ] || problems+=" console;"
  else
    cmp -s "$5" "$2" || problems+=" console;"
  fi
  (cd "$1" && find . -type f | sort) > "$work/found"
  (cd "$4" && find . -type f | sort) > "$work/expected"
  if cmp -s "$work/found" "$work/expected"; then
    while read -r file; do cmp -s "$1/$file" "$4/$file" || problems+=" $file;"; done < "$work/found"
  else
    problems+=" files: $(tr '\n' ' ' < "$work/found")vs $(tr '\n' ' ' < "$work/expected");"
  fi
  printf '%s' "$problems"
}
verdict() { # STATUS PROBLEMS
  if [ -z "$2" ]; then printf '%s, same' "$1"; else printf '%s, DIFFERS:%s' "$1" "$2"; fi
}
