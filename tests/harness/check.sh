# The end-to-end shell tests' checks: counts them and ends with the line "N passed, N failed",
# as the script harness does. Source it, call pass or fail once per check, end with finish.
passed=0 failed=0

pass() { passed=$((passed + 1)); }

# fail NAME [DETAIL]: counts a failed check and prints its name, then the detail when given.
fail() {
  failed=$((failed + 1))
  printf 'FAIL %s\n' "$1"
  [ $# -lt 2 ] || printf '%s\n' "$2"
}

# Prints the counts; the status is that of the whole test (0 when nothing failed).
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
