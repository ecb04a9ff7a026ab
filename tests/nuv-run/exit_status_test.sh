#!/usr/bin/env bash
# nuv-run as tools and test drivers use it: exit status, Nuv.argv, uncaught exceptions on stderr,
# the trace file. Usage: exit_status_test.sh NUV-RUN SCRATCH-FOLDER
set -u
nuv_run=$1
scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
source "$(dirname "$0")/../harness/check.sh"

script() {  # script NAME TEXT: writes a script file and prints its path
  printf '%s\n' "$2" >"$scratch/$1.js"
  echo "$scratch/$1.js"
}

# expect NAME STATUS STDERR-PATTERN COMMAND...
expect() {
  local name=$1 status=$2 pattern=$3
  shift 3
  "$@" >"$scratch/out" 2>"$scratch/err"
  local actual=$?
  if [ "$actual" -ne "$status" ]; then
    fail "$name: exit status $actual, expected $status" "$(cat "$scratch/err")"
  elif [ -n "$pattern" ] && ! grep -qE "$pattern" "$scratch/err"; then
    fail "$name: stderr does not match /$pattern/" "$(cat "$scratch/err")"
  else
    pass
  fi
}

expect "completes" 0 "" \
  "$nuv_run" "$(script completes 'var x = typeof xdbAtom.atomFile.open;')"
expect "uncaught exception" 1 "uncaught exception: .*Error: broken here" \
  "$nuv_run" "$(script throws 'xdbAtom.signatureIO.parse("RAW@"); throw new Error("broken here");')"
expect "uncaught engine error" 1 "uncaught exception: .*open" \
  "$nuv_run" "$(script engine 'new xdbAtom.AtomFile().open("/nonexistent/folder/file");')"
expect "syntax error" 1 "uncaught exception" \
  "$nuv_run" "$(script syntax 'var = ;')"
expect "exit code" 3 "" \
  "$nuv_run" "$(script exit 'Nuv.exit(3); throw new Error("not reached");')"
expect "exit without code" 0 "" \
  "$nuv_run" "$(script exit0 'Nuv.exit(); throw new Error("not reached");')"
expect "arguments as strings" 0 "" \
  "$nuv_run" "$(script argv 'if (JSON.stringify(Nuv.argv) !== JSON.stringify(["a b", "2", ""])) throw new Error(JSON.stringify(Nuv.argv));')" \
  "a b" 2 ""
expect "missing script" 1 "cannot read" "$nuv_run" "$scratch/none.js"
expect "no script" 2 "usage" "$nuv_run"

# trace writes to stderr, or appends to the file NUV_TRACE names.
expect "trace to stderr" 0 "^one 2$" "$nuv_run" "$(script trace 'trace("one ", 2, "\n");')"
printf 'before\n' >"$scratch/trace.txt"
NUV_TRACE="$scratch/trace.txt" "$nuv_run" "$scratch/trace.js" 2>"$scratch/err"
if [ "$(cat "$scratch/trace.txt")" != "$(printf 'before\none 2')" ] || [ -s "$scratch/err" ]; then
  fail "trace file" "$(cat "$scratch/trace.txt")"
else
  pass
fi

finish
