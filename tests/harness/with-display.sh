#!/usr/bin/env bash
# Runs a command under its own virtual display (xvfb-run -a), for tests that open windows.
#
#   with-display.sh COMMAND [ARG...]
#
# Many test runs share this machine: each starts looking for a free display number at a random
# point, and when the display server still loses a race for one, the start is tried again. The
# command's own failures are never retried. HOME and the XDG folders point into a fresh
# temporary folder, so that runs never share caches or settings.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nuv-display.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The graphics library's shader cache would only outlive the scratch folder's removal noisily.
export MESA_SHADER_CACHE_DISABLE=true
# No accessibility bus: there is no session to find it in.
export NO_AT_BRIDGE=1
# The marker tells a display that failed to start (retried) from a command that failed (not).
marker="$scratch/started"
for attempt in 1 2 3 4 5; do
  start=$((100 + RANDOM % 3000))
  xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c 'touch "$0" && exec "$@"' "$marker" "$@"
  status=$?
  [ -e "$marker" ] && exit "$status"
done
echo "with-display.sh: no virtual display could be started" >&2
exit 1
