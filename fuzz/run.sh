#!/bin/sh
# Runs every fuzz target of the fuzz build at once for FUZZ_SECONDS (60 by
# default), each from its seed corpus and the reproducers of earlier
# findings, growing its own corpus under build/fuzz/corpus/TARGET. A finding
# leaves its input in build/fuzz/findings/TARGET/ and fails the run.
set -u
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
targets="vst_dispatcher au_unit preset options audio_file"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for t in $targets; do
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/findings/$t"
  regressions=""
  [ -d "fuzz/regressions/$t" ] && regressions="fuzz/regressions/$t"
  dictionary=""
  [ -f "fuzz/$t.dict" ] && dictionary="-dict=fuzz/$t.dict"
  # shellcheck disable=SC2086
  "build/fuzz/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$t/" $dictionary \
    "build/fuzz/corpus/$t" "fuzz/corpus/$t" $regressions >"build/fuzz/findings/$t.log" 2>&1 &
  echo $! >"build/fuzz/findings/$t.pid"
done

status=0
for t in $targets; do
  log="build/fuzz/findings/$t.log"
  if wait "$(cat "build/fuzz/findings/$t.pid")"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
    echo "fuzz: $t: $runs runs in $seconds s, no finding"
  else
    echo "fuzz: $t: FINDING, input in build/fuzz/findings/$t/, log $log" >&2
    grep -E "invariant violated|runtime error|ERROR:|SUMMARY" "$log" | head -5 >&2
    status=1
  fi
  rm -f "build/fuzz/findings/$t.pid"
done
exit $status
