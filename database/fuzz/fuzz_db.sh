#!/usr/bin/env bash
# Runs fuzz_db.js in batches, each a process of its own, until SECONDS have passed.
#   fuzz_db.sh NUV_RUN SOURCE_DIR WORK [SECONDS]
# FUZZ_SEED chooses the first seed (random by default), FUZZ_BATCH the iterations per process.
# A batch that crashes, does not end within FUZZ_BATCH_LIMIT seconds (a hang), prints a sanitizer
# report or finds a fault fails the run; the seed of the iteration it was in is printed, and
# `nuv-run fuzz_db.js WORK SEED 1` replays it.
set -uo pipefail
nuv_run=$1 source_dir=$2 work=$3 seconds=${4:-600}
export NUV_SOURCE_DIR=$source_dir
rm -rf "$work" && mkdir -p "$work"
seed=${FUZZ_SEED:-$((RANDOM * 32768 + RANDOM + 1))}
batch=${FUZZ_BATCH:-40}
limit=${FUZZ_BATCH_LIMIT:-300}
echo "fuzz-db: $seconds s from seed $seed, $batch iterations per process, $nuv_run"
end=$((SECONDS + seconds))
iterations=0 opened=0 traced=0 refused=0 unclear=0 large=0 faults=0 failed=0
while [ "$SECONDS" -lt "$end" ]; do
  log=$work/batch-$seed.log
  timeout --signal=KILL "$limit" "$nuv_run" "$source_dir/database/fuzz/fuzz_db.js" "$work" "$seed" \
    "$batch" >"$log" 2>&1
  rc=$?
  summary=$(tail -1 "$log")
  if [[ $summary =~ ^fuzz:\ ([0-9]+)\ iterations.*opened\ ([0-9]+)\ \(([0-9]+)\ with.*refused\ ([0-9]+).*\ ([0-9]+)\ unclear.*\ ([0-9]+)\ with\ an\ identifier.*\ ([0-9]+)\ faults$ ]]; then
    iterations=$((iterations + BASH_REMATCH[1])) opened=$((opened + BASH_REMATCH[2]))
    traced=$((traced + BASH_REMATCH[3])) refused=$((refused + BASH_REMATCH[4]))
    unclear=$((unclear + BASH_REMATCH[5])) large=$((large + BASH_REMATCH[6]))
    faults=$((faults + BASH_REMATCH[7]))
  fi
  grep "^unclear error" "$log" >>"$work/unclear.log"
  if [ "$rc" -ne 0 ] || grep -q "Sanitizer\|runtime error:" "$log"; then
    failed=$((failed + 1))
    case $rc in
      137) what="no end within $limit s (a hang)";;
      1) what="faults found";;
      *) what="exit status $rc";;
    esac
    echo "batch from seed $seed: $what; the iteration running was seed $(cat "$work/current")"
    grep -m 20 "FAULT\|Sanitizer\|runtime error:\|#[0-9] " "$log"
    cp -r "$work/case"* "$work/faults/" 2>/dev/null || true
  fi
  seed=$((seed + batch))
done
echo "fuzz-db: $iterations iterations in $SECONDS s: $opened opened ($traced with a trace line)," \
  "$refused refused with a clear error; $unclear unclear errors after open" \
  "($(sort -u "$work/unclear.log" | wc -l) distinct, in $work/unclear.log); $large with an" \
  "identifier above 10000000 (driven without result sets); $faults faults," \
  "$failed failed batches"
[ "$failed" -eq 0 ]
