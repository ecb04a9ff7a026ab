#!/usr/bin/env bash
# Later starts of the library application while an instance runs, and what another local user
# can do to them: real processes of a copy of bramwick under a name of its own, with its
# catalogue and its runtime folder in a scratch folder.
#   instances_test.sh BRAMWICK SCRATCH
set -uo pipefail
bramwick=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
# Socket paths are short: the runtime folder goes under /tmp (mktemp makes it 0700).
runtime=$(mktemp -d /tmp/bramwick-instances-test.XXXXXX)
planted=$(mktemp -d /tmp/bramwick-instances-planted.XXXXXX)
name=bramwick-instances-test-$$
program=$(dirname "$bramwick")/$name
cp "$bramwick" "$program"
first=
cleanup() {
  [ -n "$first" ] && kill -CONT "$first" 2>/dev/null && kill -KILL "$first" 2>/dev/null
  rm -f "$program"
  rm -rf "$runtime" "$planted"
}
trap cleanup EXIT
source "$(dirname "$0")/lib.sh"
export BRAMWICK_LIBRARY=$scratch/catalogue XDG_RUNTIME_DIR=$runtime

startResident() {
  "$program" --resident >"$scratch/resident.out" 2>&1 &
  first=$!
  for _ in $(seq 100); do grep -q '^resident' "$scratch/resident.out" 2>/dev/null && return; sleep 0.05; done
  failWith "the resident instance did not start"; cat "$scratch/resident.out"
}
stopFirst() { kill "$first"; wait "$first"; local status=$?; first=; return $status; }

printf 'Handed Over\nzebra crossing\n' > "$scratch/handed.txt"
printf 'Second\n' > "$scratch/second.txt"

# --- A later start says what it did and did not do -----------------------------------------------
startResident
check "handing over" 0 "" -- "$scratch/handed.txt" "$scratch/second.txt"
checkStderr "a later start says what it handed over" "$name: handed 2 documents to the running instance (pid $first)"
output=$(run --version); [[ $output == "bramwick "* ]] && pass || failWith "--version in a later start: $output"
output=$(run --help); [[ $output == usage:* ]] && pass || failWith "--help in a later start"
for _ in $(seq 100); do grep -q 'Second' "$scratch/resident.out" && break; sleep 0.05; done
checkListing "a search while a resident instance waits reads the catalogue" "1 txt $(stat -c %s "$scratch/handed.txt") | Handed Over ($scratch/handed.txt)
1 document" -- --search zebra
check "documents and an option together" 0 "0 of 2 documents" -- "$scratch/second.txt" --list=path --limit 0
checkStderr "the documents went over all the same" "handed 1 document to the running instance"
check "neither documents nor options" 0 "" --
checkStderr "says that it runs already" "already running"

# A receiver that does not answer is given up on after a few seconds, and that is said.
kill -STOP "$first"
started=$SECONDS
check "a stopped receiver" 1 "" -- "$scratch/second.txt"
checkStderr "the give-up is said" "1 document not handed over: the running instance (pid $first) did not answer"
[ $((SECONDS - started)) -le 8 ] && pass || failWith "waited $((SECONDS - started)) s"
kill -CONT "$first"
stopFirst; status=$?
[ "$status" = 143 ] && pass || failWith "SIGTERM ends the resident instance with 143, not $status"
if grep -q "^added 1	Handed Over	$scratch/handed.txt" "$scratch/resident.out"; then pass; else
  failWith "the resident instance added the documents"; cat "$scratch/resident.out"; fi
checkListing "its catalogue was closed cleanly and holds the content words" "1 txt $(stat -c %s "$scratch/handed.txt") | Handed Over ($scratch/handed.txt)
1 document" -- --search zebra
[ -s "$scratch/stderr" ] && { failWith "no repair at the next start"; cat "$scratch/stderr"; } || pass

# --- During an import: documents handed over are added, looks are let in, changes wait ---------
# The import must outlast the checks below: a check that finds it ended says so and fails. Each
# document carries 400 words of text so that the import takes seconds (about 10 s of processor
# time here) however fast the title alone is catalogued.
big=$scratch/big; mkdir -p "$big"
documents=8000
awk -v folder="$big" -v documents=$documents 'BEGIN {
  srand(7)
  for (i = 1; i < documents; i++) {
    file = folder "/" i ".txt"
    printf "Document %d\n", i > file
    for (w = 0; w < 400; w++) printf "w%x ", int(rand() * 60000) > file
    printf "\n" > file
    close(file)
  }
}'
printf 'Early Bird\n' > "$big/0.txt"  # the first the import takes
printf 'Late Arrival\n' > "$scratch/late.txt"
rm -f "$scratch"/catalogue*
"$program" "$big" >"$scratch/import.out" 2>&1 &
first=$!
for _ in $(seq 100); do [ -s "$scratch/catalogue.xdb" ] && break; sleep 0.05; done
started=$SECONDS
check "handing over to an importing instance" 0 "" -- "$scratch/late.txt"
[ $((SECONDS - started)) -le 3 ] && pass || failWith "the hand-off waited $((SECONDS - started)) s for the import"
# A start that only looks is let in between two documents: its usual output, of the documents
# added so far (some, not yet all), and status 0.
while IFS='|' read -r name pattern arguments; do
  read -ra arguments <<<"$arguments"
  output=$(run "${arguments[@]}"); status=$?
  if [ "$status" = 0 ] && [[ $output =~ $pattern ]] && ((BASH_REMATCH[1] > 0 && BASH_REMATCH[1] < documents)); then
    pass; else failWith "$name during an import: status $status"; printf -- '%s\n' "$output" "$(cat "$scratch/stderr")"; fi
done <<'CASES'
a search|^0 of ([0-9]+) documents$|--search document --limit 0
a listing|^0 of ([0-9]+) documents$|--list=size --limit 0
the statistics|documents +([0-9]+)|--stats
CASES
checkListing "a search finds what the import added" "1 txt 11 | Early Bird ($big/0.txt)
1 document" -- --search bird
check "a removal during an import" 16 "" -- --remove "$big/1.txt"
checkStderr "says what it did not carry out" "in use by another process (an import, or a running instance adding documents); not carried out: --remove=$big/1.txt"
# Nor while readers are let in: removals beside searches that keep asking.
( for _ in 1 2 3 4; do "$program" --search document --limit 0 >/dev/null 2>&1; done ) &
readers=$!
removals=
for _ in 1 2 3 4 5 6; do "$program" --remove "$big/2.txt" >/dev/null 2>&1; removals+=" $?"; done
wait "$readers"
[ "$removals" = " 16 16 16 16 16 16" ] && pass || failWith "removals while readers are let in ended with$removals"
kill -0 "$first" 2>/dev/null && pass || failWith "the import ended before the checks above were done (make it longer)"
wait "$first"; status=$?; first=
[ "$status" = 0 ] && pass || { failWith "the import ended with $status"; cat "$scratch/import.out"; }
grep -q "^$documents added, 0 changed, 0 unchanged, 0 dropped; $documents in the catalogue" "$scratch/import.out" && pass ||
  { failWith "the import added every document"; cat "$scratch/import.out"; }
checkListing "the handed document is in the catalogue" "$((documents + 1)) txt 13 | Late Arrival ($scratch/late.txt)
1 document" -- --search arrival
[ -s "$scratch/stderr" ] && { failWith "the catalogue needed a repair after the let-ins"; cat "$scratch/stderr"; } || pass

# --- An instance that keeps the catalogue open, as the window does, does not let a search in ----
cat >"$scratch/holder.js" <<'HOLDER'
var app = Nuv.application, db = new xdb.Database();
db.open(Nuv.getenv("BRAMWICK_LIBRARY"));
app.onInterrupt = function (theSignal) { db.close(); app.quit(128 + theSignal); };
Nuv.print("holding\n");
app.hold();
HOLDER
"$program" --app "$scratch/holder.js" >"$scratch/holder.out" 2>&1 &
first=$!
for _ in $(seq 100); do grep -q holding "$scratch/holder.out" && break; sleep 0.05; done
started=$SECONDS
check "a search beside an instance that keeps the catalogue" 16 "" -- --search arrival
checkStderr "says what it did not carry out" "in use by another process (an import, or a running instance adding documents); not carried out: --search=arrival"
[ $((SECONDS - started)) -le 3 ] && pass || failWith "the search waited $((SECONDS - started)) s to be let in"
stopFirst

# --- Another local user --------------------------------------------------------------------------
if [ "$(id -u)" != 0 ] || ! command -v runuser >/dev/null || ! command -v python3 >/dev/null; then
  echo "SKIP other-user checks: they need root, runuser and python3"
else
  chmod 755 "$scratch"
  # The name that used to be the claim, held by nobody, no longer stops our starts.
  runuser -u nobody -- python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(b"\0nuv-0-mutex-Nuv-startup-check-" + sys.argv[1].encode())
print("bound", flush=True)
time.sleep(30)' "$name" >"$scratch/squatter.out" 2>&1 &
  squatter=$!
  for _ in $(seq 50); do grep -q bound "$scratch/squatter.out" && break; sleep 0.1; done
  check "a start runs while another user squats the old name" 0 \
    "1 added, 0 changed, 0 unchanged, 0 dropped; $((documents + 2)) in the catalogue" -- "$scratch/second.txt"
  kill "$squatter"
  # Nobody else can reach our window, nor plant a folder where ours goes.
  startResident
  socket=$(ls "$runtime/nuv/" | grep "^window-.*$name" | head -1)
  [ -n "$socket" ] && pass || failWith "the window's socket is in the runtime folder"
  result=$(runuser -u nobody -- python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
try:
    s.connect(sys.argv[1]); print("connected")
except PermissionError:
    print("refused")' "$runtime/nuv/$socket" 2>&1)
  [ "$result" = refused ] && pass || failWith "another user reached the window: $result"
  stopFirst
  mkdir "$planted/nuv"; chown nobody "$planted/nuv"
  output=$(XDG_RUNTIME_DIR=$planted "$program" --version 2>&1); status=$?
  [ "$status" = 255 ] && [[ $output == *"must be a folder of yours alone"* ]] && pass ||
    failWith "a planted folder: status $status, $output"
fi

finish
