#!/usr/bin/env bash
# Databases where writing is refused: a read-only file system, read-only files and folder seen by
# a user other than their owner, a folder in which no file can be created, and a file system that
# fills up. Each case prepares a
# database, makes the place refuse writes, and runs a suite of this folder on it.
#   mounts_test.sh NUV_RUN SOURCE_DIR SCRATCH
# Needs root (mount, setpriv); exits 77 (skipped) with a message where the environment cannot.
set -euo pipefail
nuv_run=$1 source_dir=$2 scratch=$3
export NUV_SOURCE_DIR=$source_dir
here=$source_dir/database/tests/mounts
harness=$source_dir/tests/harness/harness.js

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "mounting a test file system needs root"
command -v setpriv >/dev/null || skip "setpriv is missing"

mounts=()
cleanup() { for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done; }
trap cleanup EXIT
rm -rf "$scratch" && mkdir -p "$scratch"
mount_tmpfs() {  # mount_tmpfs FOLDER SIZE
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$1" 2>/dev/null || skip "cannot mount a tmpfs here"
  mounts+=("$1")
}

failed=0
run_suite() {  # run_suite NAME [COMMAND PREFIX...] -- SUITE
  local name=$1; shift
  local prefix=()
  while [ "$1" != "--" ]; do prefix+=("$1"); shift; done
  shift
  echo "## $name"
  if ! "${prefix[@]}" "$nuv_run" "$harness" "$here/$1"; then failed=$((failed + 1)); fi
}

# A read-only file system: writes are refused with EROFS.
mount_tmpfs "$scratch/ro" 1m
NUV_TEST_TMP=$scratch/ro "$nuv_run" "$here/prepare.js" "$scratch/ro/library"
mount -o remount,ro "$scratch/ro"
NUV_READ_ONLY_DB=$scratch/ro/library NUV_READ_ONLY_CODE=30 NUV_TEST_TMP=$scratch/ro \
  run_suite "read-only file system" env -- read_only_use.suite.js

# Files and folder without write permission, for a user who does not own them: the write open is
# refused with EACCES and the database is open for reading (writes then raise EBADF).
mkdir -p "$scratch/modes/db"
NUV_TEST_TMP=$scratch/modes "$nuv_run" "$here/prepare.js" "$scratch/modes/db/library"
chmod 0444 "$scratch/modes/db"/*
chmod 0555 "$scratch/modes/db" "$scratch/modes"
NUV_READ_ONLY_DB=$scratch/modes/db/library NUV_READ_ONLY_CODE=9 NUV_TEST_TMP=$scratch/modes \
  run_suite "read-only files and folder" setpriv --reuid=65534 --regid=65534 --clear-groups -- \
  read_only_use.suite.js
chmod 0755 "$scratch/modes" "$scratch/modes/db"

# Files that may be written in a folder that may not: no index file can be created.
mkdir -p "$scratch/folder/db"
NUV_TEST_TMP=$scratch/folder "$nuv_run" "$here/prepare.js" "$scratch/folder/db/library"
chmod 0666 "$scratch/folder/db"/*
chmod 0555 "$scratch/folder/db"
NUV_FOLDER_DB=$scratch/folder/db/library NUV_TEST_TMP=$scratch/folder \
  run_suite "folder that may not be written" setpriv --reuid=65534 --regid=65534 --clear-groups -- \
  unwritable_folder.suite.js
chmod 0755 "$scratch/folder/db"

# A file system that fills up while a database is open: flush and close raise ENOSPC.
mount_tmpfs "$scratch/full" 1m
NUV_FULL_DIR=$scratch/full NUV_TEST_TMP=$scratch/full run_suite "full file system" env -- \
  full_disk.suite.js

[ "$failed" -eq 0 ]
