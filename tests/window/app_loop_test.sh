#!/usr/bin/env bash
# A shown window keeps an application's loop running, and closing the last one ends it: runs
# tests/apps/window with a copy of bramwick under a name of its own. Needs a display.
#   app_loop_test.sh BRAMWICK SOURCE-DIR
set -uo pipefail
bramwick=$1 source=$2
program=$(dirname "$bramwick")/bramwick-window-test-$$
cp "$bramwick" "$program"
trap 'rm -f "$program"' EXIT
output=$(timeout 60 "$program" --app="$source/tests/apps/window" 2>&1)
status=$?
expected=$'timer\nsized 150x90'
if [ "$status" = 0 ] && [ "$output" = "$expected" ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
printf 'FAIL window keeps the loop: status %s\n--- got\n%s\n--- expected\n%s\n' "$status" "$output" "$expected"
echo "0 passed, 1 failed"
exit 1
