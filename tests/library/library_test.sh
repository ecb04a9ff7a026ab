#!/usr/bin/env bash
# The library application's commands on a small fixture of files, run as a user runs them: a copy
# of bramwick under a name of its own (so that no other start hands off to it), with its
# catalogue in a scratch folder.
#   library_test.sh BRAMWICK SCRATCH
set -uo pipefail
bramwick=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch/docs/sub"
program=$(dirname "$bramwick")/bramwick-library-test-$$
cp "$bramwick" "$program"
resident=
cleanup() {
  [ -n "$resident" ] && kill "$resident" 2>/dev/null
  rm -f "$program"
}
trap cleanup EXIT

docs=$scratch/docs
printf '\n\n   The Hobbit, or There and Back Again  \nbody text\n' > "$docs/hobbit.txt"
printf 'Dune Messiah\n' > "$docs/dune.md"
printf 'Été à Paris\n' > "$docs/sub/été.txt"
printf '\0\1\2binary' > "$docs/blob.bin"
printf 'The Return of the King\n' > "$docs/sub/king.TXT"

export BRAMWICK_LIBRARY=$scratch/catalogue
source "$(dirname "$0")/lib.sh"

check "adding a folder takes its files" 0 "5 added, 0 changed, 0 unchanged, 0 dropped; 5 in the catalogue" -- "$docs"
check "adding an unchanged file again" 0 "0 added, 0 changed, 1 unchanged, 0 dropped; 5 in the catalogue" -- "$docs/dune.md"

checkListing "list by title" "1 bin 9 | blob.bin ($docs/blob.bin)
2 md 13 | Dune Messiah ($docs/dune.md)
3 txt 53 | The Hobbit, or There and Back Again ($docs/hobbit.txt)
4 txt 23 | The Return of the King ($docs/sub/king.TXT)
5 txt 15 | Été à Paris ($docs/sub/été.txt)
5 documents" -- --list

checkListing "list by size, descending" "3 txt 53 | The Hobbit, or There and Back Again ($docs/hobbit.txt)
4 txt 23 | The Return of the King ($docs/sub/king.TXT)
5 txt 15 | Été à Paris ($docs/sub/été.txt)
2 md 13 | Dune Messiah ($docs/dune.md)
1 bin 9 | blob.bin ($docs/blob.bin)
5 documents" -- --list=size --descending

checkListing "every word must match" "3 txt 53 | The Hobbit, or There and Back Again ($docs/hobbit.txt)
1 document" -- "--search=BACK hobbit"
checkListing "a word shared by two titles" "3 txt 53 | The Hobbit, or There and Back Again ($docs/hobbit.txt)
4 txt 23 | The Return of the King ($docs/sub/king.TXT)
2 documents" -- --search=the
checkListing "no title has both words" "0 documents" -- "--search=hobbit dune"
checkListing "title prefix, case ignored" "4 txt 23 | The Return of the King ($docs/sub/king.TXT)
1 document" -- "--title=the ret"
checkListing "non-ASCII title words" "5 txt 15 | Été à Paris ($docs/sub/été.txt)
1 document" -- --search=été
checkListing "by type, case ignored" "3 txt 53 | The Hobbit, or There and Back Again ($docs/hobbit.txt)
4 txt 23 | The Return of the King ($docs/sub/king.TXT)
5 txt 15 | Été à Paris ($docs/sub/été.txt)
3 documents" -- --type=TXT
checkListing "type and words together" "2 md 13 | Dune Messiah ($docs/dune.md)
1 document" -- --type=md --search=messiah

check "remove" 0 "removed $docs/dune.md" -- --remove="$docs/dune.md"
check "remove what is not there" 1 "" -- --remove="$docs/dune.md"
checkListing "removed documents are gone from every index" "0 documents" -- --search=dune
check "unknown option" 22 "" -- --frobnicate
check "missing document" 1 "" -- "$scratch/none.txt" "$docs/nothing-here"
check "the option wins over the environment" 0 "1 added, 0 changed, 0 unchanged, 0 dropped; 1 in the catalogue" -- --library="$scratch/other" "$docs/dune.md"

output=$(run --help)
if [[ $output == usage:* && $output == *--resident* ]]; then pass; else fail "--help" "$output"; fi

# Resident: later starts hand their documents over, and each addition is printed.
printf 'Handed Over\n' > "$scratch/handed.txt"
"$program" --resident > "$scratch/resident.out" 2>&1 &
resident=$!
for _ in $(seq 50); do grep -q '^resident' "$scratch/resident.out" 2>/dev/null && break; sleep 0.1; done
check "a later start hands over and exits 0" 0 "" -- "$scratch/handed.txt"
for _ in $(seq 50); do grep -q 'Handed Over' "$scratch/resident.out" && break; sleep 0.1; done
if grep -q "^added 6	Handed Over	$scratch/handed.txt\$" "$scratch/resident.out"; then pass; else
  fail "resident addition" "$(cat "$scratch/resident.out")"; fi
kill "$resident"; wait "$resident" 2>/dev/null; resident=
checkListing "what the resident instance added is kept" "6 txt 12 | Handed Over ($scratch/handed.txt)
1 document" -- --search=handed

finish
