# Helpers of the library application's tests, sourced after setting $program (a copy of bramwick
# under a name of its own) and $scratch. Each check counts into $passed and $failed.
source "$(dirname "${BASH_SOURCE[0]}")/../harness/check.sh"
run() { "$program" "$@" 2>"$scratch/stderr"; }
failWith() { fail "$*"; }
check() {  # check NAME EXPECTED-STATUS EXPECTED-OUTPUT -- COMMAND...
  local name=$1 status=$2 expected=$3; shift 4
  local output actual
  output=$(run "$@"); actual=$?
  if [ "$actual" = "$status" ] && [ "$output" = "$expected" ]; then pass; else
    failWith "$name: status $actual (expected $status)"
    printf -- '--- got\n%s\n--- expected\n%s\n--- stderr\n%s\n' "$output" "$expected" "$(cat "$scratch/stderr")"
  fi
}
# Listing lines without the date column: id, type, size, title, path.
listing() { sed -E 's/ +[0-9]{4}-[0-9]{2}-[0-9]{2} +/ | /; s/ +/ /g'; }
checkListing() {  # checkListing NAME EXPECTED -- COMMAND...
  local name=$1 expected=$2; shift 3
  local output
  output=$(run "$@" | listing)
  if [ "$output" = "$expected" ]; then pass; else
    failWith "$name"; printf -- '--- got\n%s\n--- expected\n%s\n--- stderr\n%s\n' "$output" "$expected" "$(cat "$scratch/stderr")"; fi
}
# Passes when stderr of the last run holds TEXT.
checkStderr() {  # checkStderr NAME TEXT
  if grep -qF -- "$2" "$scratch/stderr"; then pass; else
    failWith "$1: stderr lacks '$2'"; cat "$scratch/stderr"; fi
}
