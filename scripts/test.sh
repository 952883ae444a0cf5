#!/usr/bin/env bash
# Builds everything and runs every test, then starts each program once on demo
# data to check that it comes up and closes cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"

export QT_QPA_PLATFORM=offscreen

# A loopback S3 server for the storage tests, stopped however the run ends.
s3state="$build/s3rver"
trap '"$root/scripts/s3rver.sh" stop "$s3state"' EXIT
if endpoint=$("$root/scripts/s3rver.sh" start "$s3state"); then
    export KV_TEST_S3_ENDPOINT="$endpoint" KV_TEST_S3_BUCKET=kv-test
else
    echo "warning: the S3 server did not start; the S3 storage tests will be skipped" >&2
fi
status=0
(cd "$build" && ctest --output-on-failure --parallel 2) || status=$?

"$root/scripts/smoke.sh" || status=$?
exit $status
