#!/usr/bin/env bash
# Starts or stops a loopback S3 server (s3rver from node_modules, with the
# additions of scripts/s3server.js) for the storage tests and benchmarks.
#   scripts/s3rver.sh start <state-folder>  prints the endpoint once the server answers
#   scripts/s3rver.sh stop <state-folder>   stops it and removes its data
# The bucket "kv-test" exists from the start, and beside it "kv-test-radosgw"
# and "kv-test-noconditions", which answer conditional writes as radosgw does
# and as a service without them does (see s3server.js); any key pair is accepted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command=${1:?start or stop}
state=${2:?state folder}

stop_server() {
    if [[ -f "$state/pid" ]]; then
        pid=$(cat "$state/pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$state/pid"
    fi
    rm -rf "$state/data"
}

case "$command" in
start)
    [[ -f "$root/node_modules/s3rver/package.json" ]] || { echo "s3rver is not installed (run npm install in $root)" >&2; exit 1; }
    stop_server
    mkdir -p "$state/data"
    # A listing opens the metadata of up to 1,000 objects at once.
    ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 4096 2>/dev/null || true
    port=$(node -e 'const s = require("net").createServer(); s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });')
    # s3rver's continuation tokens use DES, which OpenSSL 3 keeps in its legacy provider.
    node --openssl-legacy-provider "$root/scripts/s3server.js" --address 127.0.0.1 --port "$port" --directory "$state/data" \
        --bucket kv-test --mode-bucket kv-test-radosgw=radosgw --mode-bucket kv-test-noconditions=none \
        >"$state/log" 2>&1 &
    echo $! >"$state/pid"
    for _ in $(seq 150); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "http://127.0.0.1:$port" >"$state/endpoint"
            cat "$state/endpoint"
            exit 0
        fi
        kill -0 "$(cat "$state/pid")" 2>/dev/null || break
        sleep 0.2
    done
    echo "s3rver did not come up on port $port:" >&2
    cat "$state/log" >&2 || true
    stop_server
    exit 1
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start|stop <state-folder>" >&2
    exit 2
    ;;
esac
