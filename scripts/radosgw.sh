#!/usr/bin/env bash
# Starts or stops Ceph's S3 gateway radosgw on loopback, for the storage tests
# and benchmarks against an S3 server that is not ours: one monitor and one
# BlueStore OSD on a sparse file under the state folder, pools of size 1, no
# authentication inside the cluster. Needs root (the Ceph daemons) and the
# Debian packages radosgw, ceph-mon, ceph-osd, s3cmd and curl (scripts/setup.sh installs them).
#   scripts/radosgw.sh start <state-folder>  prints the endpoint once the bucket exists
#   scripts/radosgw.sh stop <state-folder>   stops the daemons and removes their data
# The buckets "kv-test" and "kv-test-radosgw" (the name under which the tests
# look for a server that answers as radosgw) exist from the start, readable by
# anyone (the published packages are downloaded without a key); their user's
# key pair is S3RVER / S3RVER, the one the tests use with s3rver.
set -euo pipefail
command=${1:?start or stop}
state=${2:?state folder}
state=$(mkdir -p "$state" && cd "$state" && pwd)
conf="$state/ceph.conf"
ceph_args=(--conf "$conf")

stop_daemons() {
    local pidfile pid
    for pidfile in "$state"/pids/radosgw "$state"/pids/osd "$state"/pids/mon; do
        [[ -f "$pidfile" ]] || continue
        pid=$(cat "$pidfile")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$pidfile"
    done
    rm -rf "$state/data" "$state/run"
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until command succeeds, at most seconds long; fails naming what.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    for _ in $(seq $((seconds * 5))); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.2
    done
    echo "radosgw.sh: $what did not happen within $seconds s; the logs are in $state/log" >&2
    return 1
}

fail_start() {
    echo "radosgw.sh: $1" >&2
    tail -n 20 "$state"/log/*.log >&2 2>/dev/null || true
    stop_daemons
    exit 1
}

# s3cmd as the test user, without a configuration file of its own.
s3() {
    local address
    address="127.0.0.1:$(cat "$state/port")"
    s3cmd --config=/dev/null --access_key=S3RVER --secret_key=S3RVER --host="$address" --host-bucket="$address" \
        --no-ssl --region=us-east-1 "$@"
}

case "$command" in
start)
    for tool in ceph-mon ceph-osd radosgw radosgw-admin monmaptool curl s3cmd; do
        command -v "$tool" >/dev/null || { echo "radosgw.sh: $tool is missing (run scripts/setup.sh as root)" >&2; exit 1; }
    done
    [[ $(id -u) -eq 0 ]] || { echo "radosgw.sh: the Ceph daemons need root" >&2; exit 1; }
    stop_daemons
    rm -rf "$state/log"
    mkdir -p "$state/data/mon" "$state/data/osd" "$state/run" "$state/log" "$state/pids"
    fsid=$(cat /proc/sys/kernel/random/uuid)
    mon_port=$(free_port)
    port=$(free_port)
    echo "$port" >"$state/port"
    cat >"$conf" <<EOF
[global]
fsid = $fsid
mon host = v2:127.0.0.1:$mon_port
auth cluster required = none
auth service required = none
auth client required = none
# Without it a client asks the monitor for authentication it does not offer.
ms mon client mode = crc
osd pool default size = 1
osd pool default min size = 1
mon allow pool size one = true
mon warn on pool no redundancy = false
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
mon max pg per osd = 1000
osd crush chooseleaf type = 0
run dir = $state/run
admin socket = $state/run/\$name.asok
log file = $state/log/\$name.log
mon data = $state/data/mon
osd data = $state/data/osd
osd objectstore = bluestore
bluestore block path = $state/data/block
bluestore block create = true
bluestore block size = 4294967296
# The OSD's memory: the defaults are for a dedicated machine.
osd memory target = 939524096
bluestore cache autotune = false
bluestore cache size = 134217728

[client.rgw.test]
rgw frontends = beast endpoint=127.0.0.1:$port
rgw thread pool size = 32
EOF
    monmaptool --create --clobber --addv a "[v2:127.0.0.1:$mon_port]" --fsid "$fsid" "$state/monmap" >/dev/null
    ceph-mon "${ceph_args[@]}" --mkfs -i a --monmap "$state/monmap" >/dev/null 2>"$state/log/mkfs-mon.err" \
        || fail_start "the monitor's store could not be made: $(cat "$state/log/mkfs-mon.err")"
    ceph-mon "${ceph_args[@]}" -f -i a >/dev/null 2>&1 &
    echo $! >"$state/pids/mon"
    wait_for "the monitor's start" 60 ceph "${ceph_args[@]}" --connect-timeout 5 mon stat \
        || fail_start "the monitor did not start"

    osd_id=$(ceph "${ceph_args[@]}" osd create)
    ceph-osd "${ceph_args[@]}" -i "$osd_id" --mkfs >/dev/null 2>"$state/log/mkfs-osd.err" \
        || fail_start "the OSD could not be made: $(cat "$state/log/mkfs-osd.err")"
    ceph-osd "${ceph_args[@]}" -f -i "$osd_id" >/dev/null 2>&1 &
    echo $! >"$state/pids/osd"
    wait_for "the OSD's start" 120 bash -c "ceph --conf '$conf' osd stat | grep -q '1 up'" \
        || fail_start "the OSD did not start"

    radosgw "${ceph_args[@]}" -f -n client.rgw.test >/dev/null 2>&1 &
    echo $! >"$state/pids/radosgw"
    wait_for "radosgw's start on port $port" 180 curl --silent --fail --output /dev/null "http://127.0.0.1:$port/" \
        || fail_start "radosgw did not answer on 127.0.0.1:$port"
    radosgw-admin "${ceph_args[@]}" user create --uid=kv-test --display-name="KvUpgrade tests" \
        --access-key=S3RVER --secret=S3RVER >/dev/null 2>"$state/log/user.err" \
        || fail_start "the test user could not be made: $(cat "$state/log/user.err")"
    for bucket in kv-test kv-test-radosgw; do
        s3 mb "s3://$bucket" >/dev/null || fail_start "the bucket $bucket could not be made"
        echo '{"Version":"2012-10-17","Statement":[{"Effect":"Allow","Principal":"*","Action":["s3:GetObject"],'\
'"Resource":["arn:aws:s3:::'"$bucket"'/*"]}]}' >"$state/policy.json"
        s3 setpolicy "$state/policy.json" "s3://$bucket" >/dev/null || fail_start "the bucket $bucket could not be made readable"
    done
    echo "http://127.0.0.1:$port" >"$state/endpoint"
    cat "$state/endpoint"
    ;;
stop)
    stop_daemons
    ;;
*)
    echo "usage: $0 start|stop <state-folder>" >&2
    exit 2
    ;;
esac
