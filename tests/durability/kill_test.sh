#!/usr/bin/env bash
# Kills a writer of a database at random moments (SIGKILL) and checks after each kill that every
# acknowledged change is found again.
#   kill_test.sh NUV_RUN SOURCE_DIR SCRATCH [ROUNDS]
set -euo pipefail
nuv_run=$1 source_dir=$2 scratch=$3 rounds=${4:-${NUV_KILL_ROUNDS:-12}}
export NUV_SOURCE_DIR=$source_dir
rm -rf "$scratch" && mkdir -p "$scratch"
database=$scratch/db
seed=${NUV_KILL_SEED:-$RANDOM}
echo "kill test: $rounds rounds, seed $seed"
RANDOM=$seed
# The database exists before the first kill: a start that dies inside create leaves no database.
"$nuv_run" "$source_dir/tests/durability/writer.js" "$database" 1 0
source "$source_dir/tests/harness/check.sh"
for round in $(seq 1 "$rounds"); do
  log=$scratch/round-$round.log
  "$nuv_run" "$source_dir/tests/durability/writer.js" "$database" "$((seed + round))" 100000 2>"$log" &
  writer=$!
  # between 0.05 and 0.8 seconds of writing
  sleep "0.$(printf '%02d' $((RANDOM % 75 + 5)))"
  kill -KILL "$writer" 2>/dev/null || true
  wait "$writer" 2>/dev/null || true
  if "$nuv_run" "$source_dir/tests/durability/check.js" "$database" "$log" "$scratch/state" 2>"$log.check"; then
    pass
  else
    fail "round $round (seed $seed)" "$(cat "$log.check"; tail -3 "$log")"
  fi
done
finish
