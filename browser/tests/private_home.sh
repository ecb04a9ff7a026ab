#!/usr/bin/env bash
# Runs a command with HOME, the XDG folders and the runtime folder in a fresh temporary folder,
# removed afterwards: the web engine keeps caches and sockets there, and parallel runs must never
# share them. Exits with the command's status.
set -uo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/nuv-browser-home.XXXXXX") || exit 1
mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/.local/state" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run"
status=0
"$@" || status=$?
# The engine's page processes end a moment after the program and may still write there.
for attempt in 1 2 3; do
  rm -rf "$home" 2>/dev/null && break
  sleep 1
done
exit "$status"
