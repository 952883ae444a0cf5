#!/usr/bin/env bash
# Builds the project and runs every benchmark, each against its peer in the
# same run, then sums the results up in one table.
# Usage: bench/run.sh [name-filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
cmake --build "$build" --parallel 2 >/dev/null
filter=${1:-}
# Other work on the machine slows ours and the peers alike, but not quite:
# the table names the load under which it was measured.
load=$(cut -d' ' -f1 /proc/loadavg)
results=$(mktemp)
trap 'rm -f "$results"' EXIT
found=0
for exe in "$build"/bench/bench_*/bench_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    [[ -z "$filter" || "$name" == *"$filter"* ]] || continue
    found=1
    echo "== $name"
    "$exe" | tee -a "$results" || echo "BENCH $name ours=-1 peer=-1 ratio=-1 goal=0 exit_status=$? MISSED" | tee -a "$results"
done
[ "$found" = 1 ] || { echo "no benchmarks built yet"; exit 0; }

value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
echo
echo "Results on $(date -u +%Y-%m-%d), $(nproc) cores ($(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)), load average $load at the start"
echo
echo "| benchmark | ours (s) | peer (s) | ratio | goal | result |"
echo "|---|---|---|---|---|---|"
# The result is each line's last word; a line that measures something other
# than time (peak memory) shows its measure in the "ours" column.
grep '^BENCH ' "$results" | while read -r line; do
    set -- $line
    ours=$(value ours "$line")
    [ -n "$ours" ] || ours=$(sed -n 's/^BENCH [^ ]* \(.*\) goal=.*/\1/p' <<<"$line")
    echo "| $2 | $ours | $(value peer "$line") | $(value ratio "$line") | $(value goal "$line") | ${!#} |"
done
if grep -q '^GROWTH ' "$results"; then
    echo
    echo "| growth | size 1 (s) | size x (s) | x | ratio | goal | result |"
    echo "|---|---|---|---|---|---|---|"
    grep '^GROWTH ' "$results" | while read -r line; do
        set -- $line
        echo "| $2 | $(value small "$line") | $(value large "$line") | $(value factor "$line") | $(value ratio "$line") | $(value goal "$line") | ${!#} |"
    done
fi
