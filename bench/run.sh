#!/usr/bin/env bash
# Builds the project and runs every benchmark, each against its peer in the
# same run. Usage: bench/run.sh [name-filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
cmake --build "$build" --parallel 2 >/dev/null
filter=${1:-}
found=0
for exe in "$build"/bench/bench_*/bench_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    [[ -z "$filter" || "$name" == *"$filter"* ]] || continue
    found=1
    echo "== $name"
    "$exe"
done
[ "$found" = 1 ] || echo "no benchmarks built yet"
