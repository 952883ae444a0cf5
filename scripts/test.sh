#!/usr/bin/env bash
# Builds everything and runs every test, then starts each program once on demo
# data to check that it comes up and closes cleanly. The storage suites (label
# s3: the storage client, publishing with its races, the kvupgrade cycle) run
# twice: against our loopback s3rver, and against Ceph's radosgw, an S3 server
# that we did not write (scripts/radosgw.sh, about a minute to start). Ends with
# the tests that skipped and why.
#   --qt6  all of it built against Qt 6, in build-qt6/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
setup_options=()
build="$root/build"
case "${1:-}" in
    --qt6) setup_options=(--qt6); build="$root/build-qt6" ;;
    '') ;;
    *) echo "usage: scripts/test.sh [--qt6]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh" "${setup_options[@]}"

export QT_QPA_PLATFORM=offscreen

# A loopback S3 server for the storage tests, stopped however the run ends.
# Without it the S3 suites would skip every case, so the run fails.
s3state="$build/s3rver"
rgwstate="$build/radosgw"
trap '"$root/scripts/s3rver.sh" stop "$s3state"; "$root/scripts/radosgw.sh" stop "$rgwstate" || true' EXIT
s3_started=1
if endpoint=$("$root/scripts/s3rver.sh" start "$s3state"); then
    export KV_TEST_S3_ENDPOINT="$endpoint" KV_TEST_S3_BUCKET=kv-test
else
    s3_started=0
    echo "error: the S3 server did not start; the S3 suites run without it and this run fails" >&2
fi

status=0
results="$build/test-results.xml"
rm -f "$results"
# The results file keeps every suite's whole output, passed ones too, for the
# list of skipped cases.
(cd "$build" && ctest --output-on-failure --parallel 2 --output-junit "$results" \
    --test-output-size-passed 4000000) || status=$?

# The storage suites once more, against radosgw.
rgw_results="$build/test-results-radosgw.xml"
rm -f "$rgw_results"
rgw_started=1
if rgw_endpoint=$("$root/scripts/radosgw.sh" start "$rgwstate"); then
    echo "radosgw: $rgw_endpoint"
    (cd "$build" && KV_TEST_S3_ENDPOINT="$rgw_endpoint" KV_TEST_S3_BUCKET=kv-test \
        ctest --output-on-failure --parallel 2 --label-regex '^s3$' --output-junit "$rgw_results" \
        --test-output-size-passed 4000000) || status=$?
    "$root/scripts/radosgw.sh" stop "$rgwstate" || true
else
    rgw_started=0
fi

KV_BUILD_DIR="$build" "$root/scripts/smoke.sh" || status=$?

echo
for file in "$results" "$rgw_results"; do
    [[ $file == "$rgw_results" ]] && echo "Against radosgw:"
    if [[ -f "$file" ]]; then
        "$root/scripts/skipped_tests.sh" "$file"
    elif [[ $file == "$results" || $rgw_started == 1 ]]; then
        echo "Skipped: unknown, CTest wrote no results file"
        status=1
    fi
done
if ((s3_started == 0)); then
    echo "Failed: the S3 server did not start, so the S3 suites did not run" >&2
    status=1
fi
if ((rgw_started == 0)); then
    echo "Failed: radosgw did not start, so the S3 suites did not run against it" >&2
    status=1
fi
exit $status
