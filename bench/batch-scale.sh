#!/usr/bin/env bash
# Runs of the built `kestrel match` at scale, figures that a benchmark
# inside one process cannot give:
#   - the whole command without a query: process start, load and seal the
#     16000 generated names, release them, exit (median of 21 runs);
#   - 1 million generated queries streamed through a pipe: wall time and the
#     largest resident memory of the process, which must stay under 64 MB.
# Usage: bench/batch-scale.sh [BUILD_DIR] [QUERIES] [THREADS]
#   (defaults: build/release, 1000000, the command's own default)
set -euo pipefail
build=${1:-build/release}
count=${2:-1000000}
threads=${3:+-j $3}
kestrel=$build/programs/kestrel/kestrel
querygen=$build/bench/querygen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$querygen" list 16000 >"$work/list.txt"

times=()
for _ in $(seq 21); do
    start=${EPOCHREALTIME/./}
    "$kestrel" match -q "$work/list.txt" /dev/null >/dev/null
    times+=($(( ${EPOCHREALTIME/./} - start )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
echo "whole command without a query (16000 names loaded and sealed): median $((median / 1000)).$(( median % 1000 / 100 )) ms of 21 runs"

# shellcheck disable=SC2086
"$querygen" queries "$count" |
    /usr/bin/time -f '%M %e' -o "$work/time" "$kestrel" match -q $threads "$work/list.txt" - |
    wc -l >"$work/lines"
read -r rss seconds <"$work/time"
echo "$count queries through a pipe: $seconds s, $(cat "$work/lines") output lines, max resident $((rss / 1024)) MB"
if [ "$rss" -ge $((64 * 1024)) ]; then
    echo "resident memory of 64 MB or more" >&2
    exit 1
fi
