#!/bin/sh
# Runs every fuzz target for SECONDS each, from its seeds in fuzz/corpus/ and
# what earlier runs kept in BUILD/corpus/; reports the executions and any finding.
# Usage: run.sh BUILD SECONDS
#        run.sh --can-build CXX   (true when CXX links a libFuzzer target)
set -u
if [ "$1" = "--can-build" ]; then
  probe=$(mktemp)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    "$2" -x c++ -fsanitize=fuzzer,address,undefined - -o "$probe" >/dev/null 2>&1
  built=$?
  rm -f "$probe"
  exit $built
fi

build=$1
seconds=$2
seeds=$(dirname "$0")/corpus
status=0
for target in line_input conversion command_line name_index; do
  kept="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$kept"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "$kept" "$seeds/$target" >"$log" 2>&1
  found=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ $found -ne 0 ]; then
    echo "$target: FINDING (see $log)"
    tail -n 40 "$log"
    status=1
  else
    echo "$target: ${runs:-?} executions in $seconds s, no finding"
  fi
done
exit $status
