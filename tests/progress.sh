#!/bin/sh
# The progress of `make` and `make test`, read from cmake --build's lines
# (MODE build) or ctest's (MODE tests) on standard input. On a terminal one
# line rewritten in place; elsewhere a line at each quarter. Every other line
# comes through as it comes: compiler messages, each failing test as it
# fails with its output, the summary. ctest's lines for passing and skipped
# tests go (tests/skip_notes.sh tells the skips after the summary).
# Usage: progress.sh build|tests TITLE
mode=$1
title=$2
shown=0
if [ -t 1 ]; then terminal=yes; else terminal=""; fi

# $1 done of $2 (a percentage when $2 is 100).
show() {
  if [ -n "$terminal" ]; then
    if [ "$2" = 100 ]; then
      printf '\r\033[K%s %s%%' "$title" "$1"
    else
      printf '\r\033[K%s %s/%s' "$title" "$1" "$2"
    fi
    shown=1
    return
  fi
  quarter=$(($1 * 4 / $2))
  if [ "$quarter" -gt "$shown" ] && [ "$quarter" -lt 4 ]; then
    shown=$quarter
    if [ "$2" = 100 ]; then echo "$title $1%"; else echo "$title $1/$2"; fi
  fi
}

pass() {
  [ -n "$terminal" ] && [ "$shown" = 1 ] && printf '\r\033[K'
  printf '%s\n' "$1"
  [ -n "$terminal" ] && shown=0
}

while IFS= read -r line; do
  if [ "$mode" = build ]; then
    case $line in
      '['*'%] '*) percent=${line#[}; percent=${percent%%\%*}; show "$((percent + 0))" 100 ;;
      *) pass "$line" ;;
    esac
    continue
  fi
  case $line in
    'Test project '* | *' Start '*': '* | '' | 'Total Test time'*) ;;
    'The following tests did not run:' | *' (Skipped)') ;;
    *'/'*' Test '*'#'*': '*)
      count=${line%%/*}; total=${line#*/}; total=${total%% *}
      case $line in
        *' Passed '* | *'***Skipped '*) show "$((count + 0))" "$total" ;;
        *) pass "$line" ;;
      esac
      ;;
    *) pass "$line" ;;
  esac
done
[ -n "$terminal" ] && [ "$shown" = 1 ] && printf '\r\033[K'
exit 0
