#!/usr/bin/env bash
# The library application on folders as they are on disk, titles and content words, and its
# command line, run as a user runs it: a copy of bramwick under a name of its own, with its
# catalogue in a scratch folder.
#   catalogue_test.sh BRAMWICK SCRATCH
set -uo pipefail
bramwick=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
program=$(dirname "$bramwick")/bramwick-catalogue-test-$$
cp "$bramwick" "$program"
trap 'rm -f "$program"' EXIT
source "$(dirname "$0")/lib.sh"
export BRAMWICK_LIBRARY=$scratch/catalogue
paths() { run --list=path --print0 | tr '\0' '\n'; }
checkPaths() {  # checkPaths NAME EXPECTED
  local output; output=$(paths)
  if [ "$output" = "$2" ]; then pass; else failWith "$1"; printf -- '--- got\n%s\n--- expected\n%s\n' "$output" "$2"; fi
}
fresh() { rm -f "$scratch"/catalogue*; }

# --- Folders as they are on disk -----------------------------------------------------------------
d=$scratch/d
mkdir -p "$d/sub" "$d/.git" "$d/build"
printf 'Alpha\n' > "$d/a.txt"
printf 'Beta\n' > "$d/sub/b.txt"
printf 'Secret\n' > "$d/.hidden.txt"
printf 'Git object\n' > "$d/.git/config"
printf 'Built\n' > "$d/build/out.txt"
printf 'Log\n' > "$d/sub/run.log"
ln -s . "$d/s1"; ln -s . "$d/s2"; ln -s .. "$d/sub/up"; ln -s a.txt "$d/alias.txt"; ln -s "$d/sub" "$d/sublink"

check "self-links are not followed; a file reached twice is taken once; hidden names skipped" 0 \
  "4 added, 0 changed, 0 unchanged, 0 dropped; 4 in the catalogue" -- "$d"
checkPaths "each file once, under the path met first" "$d/a.txt
$d/build/out.txt
$d/sub/b.txt
$d/sub/run.log"
fresh
check "--follow enters linked folders once each, loops included" 0 \
  "4 added, 0 changed, 0 unchanged, 0 dropped; 4 in the catalogue" -- --follow "$d"
fresh
check "--exclude by name and by path, --hidden" 0 \
  "4 added, 0 changed, 0 unchanged, 0 dropped; 4 in the catalogue" -- --exclude '*.log' --exclude=build/* --hidden "$d"
checkPaths "what --exclude and --hidden leave" "$d/.git/config
$d/.hidden.txt
$d/a.txt
$d/sub/b.txt"
fresh

# Spellings of one path name one document.
(cd "$d" && run sub/../a.txt ./a.txt "$d//a.txt" >/dev/null)
checkPaths "normalised paths" "$d/a.txt"
check "removing through another spelling" 0 "removed $d/a.txt" -- --remove "$d/sub/../a.txt"
check "--remove PATH is never taken as a document to add" 1 "" -- --remove "$d/a.txt"
checkPaths "nothing was re-added" ""

run "$d" >/dev/null
check "--remove of a folder takes everything under it" 0 "removed 2 documents under $d/sub" -- --remove="$d/sub/"
run "$d" >/dev/null
printf 'Alpha, second edition\n' > "$d/a.txt"; touch -d '2001-01-01' "$d/a.txt"
rm "$d/sub/run.log"
printf 'Gamma\n' > "$d/sub/c.txt"
check "re-adding a folder" 0 "1 added, 1 changed, 2 unchanged, 1 dropped; 4 in the catalogue" -- "$d"
checkListing "a changed file is read again" "2 txt 22 | Alpha, second edition ($d/a.txt)
1 document" -- --search-title second

# Unreadable files and folders are reported and counted, not catalogued as empty. Root reads
# everything, so as root the program runs as nobody.
u=$scratch/u
mkdir -p "$u/closed"
printf 'Open\n' > "$u/open.txt"; printf 'Shut\n' > "$u/shut.txt"; printf 'Inside\n' > "$u/closed/in.txt"
chmod 000 "$u/shut.txt" "$u/closed"
as=()
if [ "$(id -u)" = 0 ]; then
  chmod 777 "$scratch"; chmod 755 "$u"
  as=(runuser -u nobody --)
fi
output=$("${as[@]}" env BRAMWICK_LIBRARY="$scratch/other" "$program" "$u" 2>"$scratch/stderr"); status=$?
if [ "$status" = 1 ] && [ "$output" = "1 added, 0 changed, 0 unchanged, 0 dropped, 2 unreadable; 1 in the catalogue" ]; then pass; else
  failWith "unreadable: status $status, $output"; cat "$scratch/stderr"; fi
checkStderr "an unreadable file is reported" "cannot read $u/shut.txt"
checkStderr "an unreadable folder is reported" "cannot read the folder $u/closed"
chmod 755 "$u/closed"; chmod 644 "$u/shut.txt"

# A file name that is not UTF-8 is catalogued, listed as it is on disk and removed.
n=$scratch/n; mkdir -p "$n"
odd=$(printf '%s/caf\xe9.txt' "$n")
printf 'Latin-1 name\n' > "$odd"
fresh
check "a name that is not UTF-8" 0 "1 added, 0 changed, 0 unchanged, 0 dropped; 1 in the catalogue" -- "$n"
if [ "$(paths)" = "$odd" ]; then pass; else failWith "the name lists as its bytes: $(paths | od -c | head -2)"; fi
json=$(run --list --json)
if [[ $json == *'"path":"'"$n"'/caf\udce9.txt"'* ]]; then pass; else failWith "JSON escapes the byte: $json"; fi
check "removed by its bytes" 0 "removed $odd" -- --remove "$odd"

# --- Titles and words --------------------------------------------------------------------------
t=$scratch/t; mkdir -p "$t/pkg"
printf '\n#\n"""\n   \n## Real Title Here\n' > "$t/marks.txt"
printf '<!DOCTYPE html>\n<html><head><title>Page &amp; Title</title></head><body>\n<h1>Other</h1></body></html>\n' > "$t/page.html"
printf '\n---\n\n# Markdown Heading\n\nparagraph\n' > "$t/notes.md"
printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: Zedlib\n\nFiles: *\n' > "$t/pkg/copyright"
printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\nFiles: *\n' > "$t/copyright"
printf '.\\" comment\n.TH GREP 1\n.SH NAME\ngrep \\- print lines that match patterns\n.SH DESCRIPTION\nSearches for PATTERNS quixotic\n' | gzip > "$t/grep.1.gz"
printf 'Plain first line\nthe body mentions zanzibar and Ünïcödé words\n' > "$t/plain.txt"
fresh
run "$t" >/dev/null
titles=$(run --list --json | sed -E 's/.*"path":"([^"]*)","title":"([^"]*)".*/\2 <- \1/')
expected="grep - print lines that match patterns <- $t/grep.1.gz
Markdown Heading <- $t/notes.md
Page & Title <- $t/page.html
Plain first line <- $t/plain.txt
Real Title Here <- $t/marks.txt
t <- $t/copyright
Zedlib <- $t/pkg/copyright"
if [ "$titles" = "$expected" ]; then pass; else failWith "titles"; printf -- '--- got\n%s\n--- expected\n%s\n' "$titles" "$expected"; fi
checkListing "a compressed manual page is read through its decompression" "2 1 $(stat -c %s "$t/grep.1.gz") | grep - print lines that match patterns ($t/grep.1.gz)
1 document" -- --type 1
checkListing "--search finds words of the text, accents and case folded" "7 txt $(stat -c %s "$t/plain.txt") | Plain first line ($t/plain.txt)
1 document" -- --search "ZANZIBAR unicode"
checkListing "content words of a .gz document" "2 1 $(stat -c %s "$t/grep.1.gz") | grep - print lines that match patterns ($t/grep.1.gz)
1 document" -- --search quixotic
checkListing "--search-title does not look at the text" "0 documents" -- --search-title zanzibar
printf 'About lines\n' > "$t/lines.txt"
printf 'Other\nlines galore\n' > "$t/other.txt"
run "$t/lines.txt" "$t/other.txt" >/dev/null
ids=$(run --search lines --json | sed -E 's/.*"path":"[^"]*\/([^"/]*)".*/\1/' | tr '\n' ' ')
if [ "$ids" = "lines.txt grep.1.gz other.txt " ]; then pass; else failWith "title matches come first: $ids"; fi
check "one-letter words are said to be ignored" 0 "0 documents" -- --search "a zzzq"
checkStderr "the ignored word is named" "ignored a"
# Roff source is read line by line: a line starts after a line feed only (a carriage return in a
# line does not start one), comments and request names are dropped, escapes removed.
mkdir -p "$scratch/roff"
printf '.\\" hiddenword in a comment\n.TH ROFFY 7\n.SH NAME\nroffy \\- words of roff\n.SH DESCRIPTION\n.IR boldarg\n\\fBfontword\\fR and \\f[CW]bracketword\\f[]\nvisible\r.\\" notcomment\n.\\" lastcomment' > "$scratch/roff/roff.7"
run "$scratch/roff/roff.7" >/dev/null
found=$(run --search "fontword bracketword boldarg visible notcomment" --json | grep -c '/roff.7"')
if [ "$found" = 1 ]; then pass; else failWith "the words a reader sees in roff source: $found"; fi
for hidden in hiddenword lastcomment ir cw; do
  check "roff comments, request names and font names are not words: $hidden" 0 "0 documents" -- --search "$hidden"
done
run --remove "$scratch/roff/roff.7" >/dev/null

# --- The command line --------------------------------------------------------------------------
while IFS='|' read -r name status args message; do
  read -ra words <<< "$args"
  run "${words[@]}" >/dev/null; actual=$?
  if [ "$actual" = "$status" ] && grep -qF -- "$message" "$scratch/stderr"; then pass; else
    failWith "$name: status $actual"; cat "$scratch/stderr"; fi
done <<'CASES'
unknown option|22|--frobnicate|unknown option --frobnicate
missing value at the end|22|--remove|--remove needs a value
empty value|22|--search=|--search needs a value
a flag given a value|22|--json=yes|--json takes no value
a bad limit|22|--list --limit many|--limit needs a whole number
a bad sort key|22|--list=colour|--list sorts by
json and print0 together|22|--list --json --print0|do not go together
CASES
grep -qF "usage: bramwick" "$scratch/stderr" && pass || failWith "errors end with a usage line"
check "no arguments: a short usage" 0 "usage: bramwick [OPTION...] [FILE|FOLDER...]   (bramwick --help tells more)" --
output=$(run -h); [[ $output == *"Words: a word is a run of letters and digits"* ]] && pass || failWith "-h states the word rules"
output=$(run --version); [[ $output =~ ^bramwick\ [0-9]+\.[0-9]+ ]] && pass || failWith "--version: $output"
checkListing "--limit and the count of what is not shown" "1 - $(stat -c %s "$t/copyright") | t ($t/copyright)
1 of 9 documents" -- --list=path --limit 1
# On a terminal: a header line, and lines fitted to its width.
if command -v script >/dev/null; then
  script -qec "stty cols 60; '$program' --list=path" /dev/null | tr -d '\r' > "$scratch/terminal.out"
  head -1 "$scratch/terminal.out" | grep -q '^ID  *TYPE  *SIZE  *MODIFIED  *TITLE' && pass || failWith "header line on a terminal"
  long=$(LC_ALL=C.UTF-8 bash -c 'while IFS= read -r line; do [ ${#line} -gt 60 ] && echo "$line"; done' < "$scratch/terminal.out")
  [ -z "$long" ] && grep -q '(…grep.1.gz)' "$scratch/terminal.out" && pass || { failWith "lines fitted to 60 columns"; cat "$scratch/terminal.out"; }
else
  echo "SKIP terminal output: no script(1)"
fi
output=$(run --stats)
[[ $output == *"documents          9"* && $output == *"content words"*distinct* && $output == *"size on disk"* ]] && pass || failWith "--stats in words: $output"
output=$(run --stats=detail); [[ $output == *"byContent"*depth* ]] && pass || failWith "--stats=detail: $output"

# Without HOME and XDG_DATA_HOME the catalogue goes to the home folder of the password database.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
if [ -e "$home/.local/share/bramwick" ]; then
  echo "SKIP catalogue without HOME: $home/.local/share/bramwick exists and is left alone"
else
  (cd "$scratch" && env -u HOME -u XDG_DATA_HOME -u BRAMWICK_LIBRARY "$program" "$t/plain.txt" >/dev/null 2>&1)
  if [ ! -e "$scratch/undefined" ] && [ -f "$home/.local/share/bramwick/library.xdb" ]; then pass; else
    failWith "catalogue without HOME"; fi
  rm -rf "$home/.local/share/bramwick"
fi

# An interrupted import finishes its record, closes the catalogue cleanly and ends with 128 + signal.
# The signal must come during the import: each document carries 300 words of text, so that the
# import lasts seconds, well past the signal, however fast titles alone are catalogued.
big=$scratch/big; mkdir -p "$big"
awk -v folder="$big" 'BEGIN {
  srand(11)
  for (i = 1; i <= 3000; i++) {
    file = folder "/" i ".txt"
    printf "Document %d\nwords of document %d\n", i, i > file
    for (w = 0; w < 300; w++) printf "w%x ", int(rand() * 60000) > file
    printf "\n" > file
    close(file)
  }
}'
for signal in INT TERM; do
  fresh
  "$program" "$big" >"$scratch/interrupted.out" 2>"$scratch/stderr" &
  pid=$!
  for _ in $(seq 100); do [ -s "$scratch/catalogue.xdb" ] && break; sleep 0.05; done
  sleep 0.3
  kill -s "$signal" "$pid"; wait "$pid"; status=$?
  expected=$([ "$signal" = INT ] && echo 130 || echo 143)
  output=$(run --stats 2>&1)
  if [ "$status" = "$expected" ] && grep -q "(interrupted)" "$scratch/interrupted.out" && ! grep -q "# ERROR\|# WARNING" "$scratch/stderr"; then pass; else
    failWith "SIG$signal: status $status"; cat "$scratch/interrupted.out" "$scratch/stderr"; fi
done

finish
