#!/usr/bin/env bash
# Cataloguing a folder of real documents with the library application, content words included,
# as a user does it (`bramwick FOLDER`: one start, the folder walked): elapsed and processor time,
# documents per second and peak memory, for the folder itself and for a quarter and a half of its
# files (the times should grow in proportion). A part is a folder of symbolic links to the files
# (cp -s --parents; the walk takes links to files).
#   library_import.bench.sh BRAMWICK [FOLDER]    (default /usr/share/man)
set -euo pipefail
bramwick=$1 folder=${2:-/usr/share/man}
scratch=$(mktemp -d /tmp/bramwick-bench.XXXXXX)
program=$(dirname "$bramwick")/bramwick-bench-$$
cp "$bramwick" "$program"
trap 'rm -rf "$scratch" "$program"' EXIT
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

mapfile -t files < <(find "$folder" -type f | sort)
total=${#files[@]}
echo "library import of $folder ($total files; content words included)"
printf '%-10s %10s %10s %10s %12s %10s\n' files documents elapsed cpu "docs/s" "peak MB"
for share in 4 2 1; do
  count=$((total / share))
  target=$folder
  if [ "$share" != 1 ]; then
    target=$scratch/part-$share
    mkdir -p "$target"
    printf '%s\0' "${files[@]:0:$count}" | xargs -0 cp -s --parents -t "$target"
  fi
  rm -f "$scratch"/catalogue*
  /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" \
    "$program" --library="$scratch/catalogue" "$target" > "$scratch/out"
  read -r elapsed user system peak < "$scratch/time"
  documents=$(tail -1 "$scratch/out" | sed -E 's/.*; ([0-9]+) in the catalogue.*/\1/')
  cpu=$(echo "$user + $system" | bc)
  printf '%-10s %10s %9ss %9ss %12.0f %10.0f\n' "$count" "$documents" "$elapsed" "$cpu" \
    "$(echo "$documents / $elapsed" | bc -l)" "$(echo "$peak / 1024" | bc -l)"
done
