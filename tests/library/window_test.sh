#!/usr/bin/env bash
# bramwick --window as a user starts it, under a virtual display: the window's start and what a
# later start hands over, the snapshot, and the refusals (no display, unreadable catalogue).
#   window_test.sh BRAMWICK SCRATCH
set -uo pipefail
bramwick=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch/docs"
program=$(dirname "$bramwick")/bramwick-window-test-$$
cp "$bramwick" "$program"
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  rm -f "$program"
}
trap cleanup EXIT
source "$(dirname "$0")/../harness/check.sh"
export BRAMWICK_LIBRARY=$scratch/catalogue
printf 'The Hobbit\n' > "$scratch/docs/hobbit.txt"
printf 'Hobbit notes\n' > "$scratch/docs/notes.txt"
printf 'Dune\n' > "$scratch/docs/dune.md"

# waits (at most 30 s) until FILE holds a line matching PATTERN
waitFor() {
  for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# The window opens on the catalogue; a later start hands a document over and ends at once; the
# open window searches again and shows it.
"$program" --window "$scratch/docs/hobbit.txt" "$scratch/docs/dune.md" >"$scratch/first.out" 2>"$scratch/first.err" &
first=$!
if waitFor "$scratch/first.out" "the library window is open: 2 documents"; then pass; else
  fail "the window did not open" "$(cat "$scratch/first.out" "$scratch/first.err")"; fi
"$program" "$scratch/docs/notes.txt" >"$scratch/second.out" 2>&1
status=$?
[ "$status" = 0 ] && pass || fail "the later start: status $status" "$(cat "$scratch/second.out")"
if waitFor "$scratch/first.out" "the window shows 3 documents found"; then pass; else
  fail "the handed-over document is not in the window" "$(cat "$scratch/first.out" "$scratch/first.err")"; fi
grep -q "added .*Hobbit notes" "$scratch/first.out" && pass || fail "the first instance did not add it" "$(cat "$scratch/first.out")"
# SIGTERM closes the window and the catalogue: status 143, and the next start needs no repair.
kill "$first"; wait "$first" 2>/dev/null
status=$?
first=
[ "$status" = 143 ] && pass || fail "after SIGTERM: status $status" "$(cat "$scratch/first.err")"

# The snapshot after a search.
output=$("$program" --window --search=hobbit --snapshot="$scratch/window.png" 2>"$scratch/err")
status=$?
if [ "$status" = 0 ] && [ "$(head -c 8 "$scratch/window.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] &&
   ! grep -q "# ERROR\|# WARNING" "$scratch/err"; then pass; else
  fail "snapshot: status $status" "$output $(cat "$scratch/err")"; fi

# Refusals: no display; a catalogue that cannot be opened.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --window >/dev/null 2>"$scratch/err"
status=$?
if [ "$status" = 1 ] && grep -q "no display to open the window on" "$scratch/err"; then pass; else
  fail "without a display: status $status" "$(cat "$scratch/err")"; fi
"$program" --window --library=/proc/no-such/catalogue >/dev/null 2>"$scratch/err"
status=$?
if [ "$status" = 1 ] && grep -q "cannot open the catalogue" "$scratch/err"; then pass; else
  fail "unreadable catalogue: status $status" "$(cat "$scratch/err")"; fi
finish
