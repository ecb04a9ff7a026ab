#!/usr/bin/env bash
# `make install` into a staging folder (DESTDIR, PREFIX) gives a bramwick that works from PATH
# with nothing of the build tree in its environment, with its manual page and completion;
# `make uninstall` takes every installed file away again.
#   install_test.sh SOURCE BUILD SCRATCH
set -uo pipefail
source=$1 build=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/home"
stage=$scratch/stage prefix=/opt/bramwick-test
passed=0 failed=0
expect() {  # expect NAME CONDITION-STATUS
  if [ "$2" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}

make -s -C "$source" install BUILD="$build" DESTDIR="$stage" PREFIX="$prefix" >"$scratch/install.log" 2>&1
expect "make install" $?
for file in bin/bramwick bin/nuv-run lib/bramwick/libnuv.so lib/bramwick/Strandel.so \
    share/bramwick/apps/library/main.js share/man/man1/bramwick.1 \
    share/bash-completion/completions/bramwick; do
  [ -f "$stage$prefix/$file" ]; expect "installed $file" $?
done

printf 'Installed Copy\nfound by its words\n' > "$scratch/home/doc.txt"
# A runtime folder of its own, as a fresh session has: another bramwick of this user running on
# the machine would otherwise be the running instance that this one hands its documents to. Under
# /tmp: socket paths must stay short.
runtime=$(mktemp -d /tmp/nuv-install-test.XXXXXX)
trap 'rm -rf "$runtime"' EXIT
output=$(cd "$scratch/home" && env -i HOME="$scratch/home" XDG_RUNTIME_DIR="$runtime" PATH="$stage$prefix/bin:/usr/bin:/bin" \
  bash -c 'bramwick doc.txt >/dev/null && bramwick --search words --print0' 2>&1)
[ "$output" = "$scratch/home/doc.txt" ]; expect "the installed bramwick runs from PATH with its extensions: $output" $?
[ -f "$scratch/home/.local/share/bramwick/library.xdb" ]; expect "its catalogue is in the home folder" $?
# The window: its page talks to the application through the page extension, which must be
# installed where the installed web engine part finds it.
(cd "$scratch/home" && env -i PATH="$stage$prefix/bin:/usr/bin:/bin" \
  bash "$source/tests/harness/with-display.sh" bramwick --library="$scratch/home/.local/share/bramwick/library" \
  --window --search=words --snapshot="$scratch/window.png" >"$scratch/window.out" 2>&1)
status=$?
[ "$status" = 0 ] && [ -s "$scratch/window.png" ]
expect "the installed bramwick opens its window: status $status, $(cat "$scratch/window.out")" $?
page=$stage$prefix/share/man/man1/bramwick.1
if command -v man >/dev/null; then man -l "$page" 2>/dev/null | grep -q 'keep a catalogue of documents'
else grep -q '^\.TH BRAMWICK 1' "$page"; fi
expect "the manual page reads" $?
completions=$(bash -c "source '$stage$prefix/share/bash-completion/completions/bramwick'
  COMP_WORDS=(bramwick --sea); COMP_CWORD=1; _bramwick; echo \${COMPREPLY[*]}")
[[ $completions == *--search* ]]; expect "the completion completes options: $completions" $?

make -s -C "$source" uninstall BUILD="$build" DESTDIR="$stage" PREFIX="$prefix" >>"$scratch/install.log" 2>&1
expect "make uninstall" $?
left=$(find "$stage" -type f)
[ -z "$left" ]; expect "nothing left after uninstall: $left" $?
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
