#!/bin/sh
# What `make test` skipped, one line each, after ctest's summary. ctest shows a
# passing test's output nowhere, so a test tells of a skip in its output:
#
#   a line that starts with "skipped: " (on stdout or stderr), one for each
#   skipped test or skipped part of a test:
#       echo "skipped: the KVM rows: no usable /dev/kvm"
#   a whole test that skips then exits 77 (SKIP_RETURN_CODE 77 in tests/CMakeLists.txt);
#   GTEST_SKIP() << "reason" counts as such a line.
#
# This reads those lines from the log ctest keeps of every test's output, and
# names the test of each: "skipped: the KVM rows: no usable /dev/kvm (dos_programs_end_to_end)".
# A test that ctest reports skipped without a line of its own is named alone.
# Usage: skip_notes.sh BUILD_DIR CTEST_CONSOLE_OUTPUT
set -eu
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0

# ctest's console lines for skipped tests: "  5/112 Test  #5: NAME ....***Skipped   0.01 sec".
skipped_tests=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped .*/\1/p' "$2")

awk -v skipped_tests="$skipped_tests" '
  BEGIN { n = split(skipped_tests, list, "\n"); for (i = 1; i <= n; i++) silent[list[i]] = 1 }
  /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test); next }
  /^Output:$/ { inside = 1; gtest_reason = 0; next }
  /^<end of output>$/ { inside = 0; next }
  !inside { next }
  gtest_reason { gtest_reason = 0; if ($0 != "") note(/^skipped: / ? $0 : "skipped: " $0); next }
  /^skipped: / { note($0) }
  /: Skipped$/ { gtest_reason = 1 }
  function note(line) { print line " (" test ")"; delete silent[test] }
  END { for (name in silent) if (name != "") print "skipped: " name " (it gave no reason)" }
' "$log"
