# shellcheck shell=bash
# How a row of wine_rows.sh is judged by its expectation, sourced by
# wine_end_to_end.sh after tests/fixtures.sh and the rows. Reads, for row I:
# the columns, wine_status[I] and posix_status[I], the runs' consoles
# ($work/ID.wine, ID.console through the seam, ID.posix) and the case folders
# ($guest/ID after the wine run, $host/ID after the POSIX one, $plain/ID after
# the plain one, $fixtures/ID as made; plain_status[I] and ID.plain its status
# and console), and reads files through show-security.exe of $windows_dir.
: "${work:?}" "${fixtures:?}" "${host:?}" "${guest:?}" "${plain:?}" "${windows_dir:?}"

# The console's characters for bytes that are ASCII, FE and valid UTF-8.
as_console() { sed 's/\xFE/■/g' "$1" | iconv -f UTF-8 -t UTF-16LE; }

# Whether CONSOLE begins with PREFIX; the rest goes to REST.
begins_with() { # CONSOLE PREFIX REST
  head -c "$(stat -c %s "$2")" "$1" | cmp -s - "$2" && tail -c +$(($(stat -c %s "$2") + 1)) "$1" > "$3"
}

# The output a row names: its third argument, or CONTROL.ALT.
output_of() { # "ARG|ARG|ARG"
  local third
  third=$(printf '%s' "$1" | cut -s -d '|' -f 3)
  printf '%s' "${third:-CONTROL.ALT}"
}

# Symbolic links and what they name, unlike in the two folders.
link_differences() { # DIRECTORY EXPECTED_DIRECTORY
  (cd "$1" && find . -type l -printf '%p -> %l\n' | sort) > "$work/links-found"
  (cd "$2" && find . -type l -printf '%p -> %l\n' | sort) > "$work/links-expected"
  cmp -s "$work/links-found" "$work/links-expected" || printf ' links: %s;' "$(tr '\n' ' ' < "$work/links-found")"
}

# Which of the attributes read-only, hidden and system attrib shows for FILE.
attributes_of() { # FOLDER FILE
  (cd "$1" && timeout -k 5 60 wine cmd /c attrib "$2" 2> /dev/null) | tr -d '\r' | head -n 1 |
    sed 's/ [A-Z]:\\.*//' | tr -cd 'RHS' | fold -w 1 | sort | tr -d '\n'
}

# FILE's owner, group and DACL as show-security.exe reads them.
security_of() { # FOLDER FILE
  (cd "$1" && timeout -k 5 60 wine "$windows_dir/show-security.exe" "$2" 2> /dev/null) | tr -d '\r'
}

# The Unix mode of FILE, and, for kept=, whether its security is the one noted
# before the run in SECURITY.
security_differences() { # FOLDER FILE EXPECTATION SECURITY
  local mode
  mode=$(stat -c %a "$1/$2" 2> /dev/null)
  [ "$mode" = "${3#*=}" ] || printf ' mode %s;' "${mode:-none}"
  [ "${3%%=*}" = kept ] || return 0
  if ! grep -q '^dacl: D:' "$4"; then
    printf ' no security before the run;'
  elif ! security_of "$1" "$2" | cmp -s - "$4"; then
    printf ' security: %s;' "$(security_of "$1" "$2" | grep '^dacl:')"
  fi
}

# The POSIX console with the POSIX output name read as the Windows one.
renamed_console() { # POSIX_CONSOLE POSIX_NAME WINDOWS_NAME
  FROM=$2 TO=$3 perl -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$1"
}

# Prints what differs from the row's expectation, nothing when all is as expected.
# shellcheck disable=SC2154 # the columns of wine_rows.sh and the runs' statuses, the caller's
judge_row() { # I
  local i=$1 id status dir console expected expected_status expected_dir problems="" expectation
  id=$(printf 'W%02d' "$i") expectation=${expects[$i]}
  status=${wine_status[$i]} dir=$guest/$id
  console=$work/$id.wine expected=$work/$id.posix expected_status=${posix_status[$i]} expected_dir=$host/$id
  if [ "$expectation" = as-named ]; then
    renamed_console "$expected" "$(output_of "${posix_args[$i]}")" "$(output_of "${arguments[$i]}")" \
      > "$work/$id.renamed" && expected=$work/$id.renamed
  fi
  if [ -n "${seams[$i]}" ]; then
    console=$work/$id.console
    [ -s "$work/$id.wine" ] && problems+=" bytes through WriteFile;"
    as_console "$expected" > "$work/$id.expected" && expected=$work/$id.expected
  fi
  case "$expectation" in
    same | as-named) ;;
    crlf | help) # the POSIX console, each line ended in CR LF; the help's manual README.TXT
      sed -e 's/^The manual: man namefit$/The manual: README.TXT, beside the program/' -e 's/\r\{0,1\}$/\r/' \
        "$expected" > "$work/$id.crlf" && expected=$work/$id.crlf ;;
    as-plain) # the plain run's console, status and files; it met the full disk
      expected=$work/$id.plain expected_status=${plain_status[$i]} expected_dir=$plain/$id
      [ "$expected_status" != 0 ] || problems+=" the plain run met no full disk;" ;;
    refused) # the POSIX run refused as well: its console and 99; the case's files as they were
      [ "$expected_status" = 99 ] || problems+=" the POSIX run did not refuse;"
      expected_dir=$fixtures/$id ;;
    interrupted) # the console up to the moment, no report; the case's files as they were
      expected_status=255 expected_dir=$fixtures/$id
      begins_with "$expected" "$console" /dev/null || problems+=" console;"
      expected=- ;;
    sweep) # either of the two outcomes
      if [ "$status" = 0 ]; then
        expected_status=0
      else
        expected_status=255 expected_dir=$fixtures/$id
        begins_with "$expected" "$console" /dev/null || problems+=" console;"
        expected=-
      fi ;;
    killed) # 9 and the console so far, or the whole run; the former or the new one
      if [ "$status" != 0 ]; then
        expected_status=9
        begins_with "$expected" "$console" /dev/null || problems+=" console;"
        expected=-
      fi
      [ "$(kill_outcome "$i")" = former ] && expected_dir=$fixtures/$id ;;
    report=*) # all of the run's console, then the report; the case's files as they were
      expected_status=${expectation#report=} expected_dir=$fixtures/$id
      if begins_with "$console" "$expected" "$work/$id.rest"; then
        iconv -f UTF-16LE -t UTF-8 "$work/$id.rest" | tr -d '\r' |
          grep -Eqx "Runtime error $(printf '%03d' "$expected_status") at 0001:[0-9A-F]{4}\." || problems+=" report;"
      else
        problems+=" console;"
      fi
      expected=- ;;
    exit=*) # the console went nowhere to compare; the case's files as they were
      expected_status=${expectation#exit=} expected_dir=$fixtures/$id expected=- ;;
    attributes=*)
      local shown
      shown=$(attributes_of "$dir/${wheres[$i]}" "$(output_of "${arguments[$i]}")")
      [ "$shown" = "${expectation#attributes=}" ] || problems+=" attributes ${shown:-none};" ;;
    kept=* | mode=*)
      problems+=$(security_differences "$dir/${wheres[$i]}" "$(output_of "${arguments[$i]}")" "$expectation" \
        "$work/$id.security") ;;
    *) problems+=" no expectation $expectation;" ;;
  esac
  problems+=$(differences "$dir" "$console" "$status" "$expected_dir" "$expected" "$expected_status")
  problems+=$(link_differences "$dir" "$expected_dir")
  printf '%s' "$problems"
}

# "former" or "new": the CONTROL.ALT a killed row left.
kill_outcome() { # I
  local id
  id=$(printf 'W%02d' "$1")
  if cmp -s "$guest/$id/CONTROL.ALT" "$fixtures/$id/CONTROL.ALT"; then echo former; else echo new; fi
}

# A sweep's rows in one: "calls 1: 0; 2-34: 255; 35-50: 0", each call as
# expected or the problems of those that are not; and one commit point, the
# outcomes in the ORDER a regular expression gives: once a Ctrl-C changes
# nothing, none later does; once a kill leaves the new file, every later one
# does. Lines in: CALL OUTCOME PROBLEMS.
sweep_summary() { # ORDER
  local lines summary order
  lines=$(cat)
  summary=$(printf '%s\n' "$lines" | awk '
    BEGIN { status = "none" }
    { if ($2 "" != status) {
        if (NR > 1) printf "%s%s: %s; ", first, (last != first ? "-" last : ""), status
        first = $1; status = $2
      }
      last = $1; if ($3 != "ok") { $1 = "call " $1 ":"; $2 = ""; bad = bad " " $0 } }
    END {
      printf "%s%s: %s", first, (last != first ? "-" last : ""), status
      if (bad != "") printf "; DIFFERS:%s", bad
    }')
  order=$(printf '%s\n' "$lines" | awk '{ printf "%s ", $2 }')
  [[ "$order" =~ $1 ]] || summary+="; DIFFERS: not one commit point"
  case "$summary" in *DIFFERS*) ;; *) summary+=", all as expected" ;; esac
  printf '%s' "$summary"
}
