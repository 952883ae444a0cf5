#!/usr/bin/env bash
# Builds everything and runs every test, then starts each program once on demo
# data to check that it comes up and closes cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"

export QT_QPA_PLATFORM=offscreen
status=0
(cd "$build" && ctest --output-on-failure --parallel 2) || status=$?

"$root/scripts/smoke.sh" || status=$?
exit $status
