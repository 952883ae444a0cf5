#!/usr/bin/env bash
# Starts each program once on fresh demo data in a virtual X display, waits for
# its window, closes it with Escape as a user would and checks the exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
work=$(mktemp -d)
trap 'kill "${xvfb_pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/kv_demo_data" --out "$work/demo"
cp "$build"/bin/KvOemConfig "$build"/bin/KvUpgrade "$build"/bin/*.settings.ini "$work/demo/"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done

failed=0
smoke() {
    local program=$1 title=$2
    (cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=xcb TMPDIR="$work" "$work/demo/$program" >"$work/$program.log" 2>&1) &
    local pid=$!
    local window
    if ! window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n 1); then
        echo "smoke: $program showed no window named \"$title\"" >&2
        kill "$pid" 2>/dev/null || true
        failed=1
        return
    fi
    sleep 1
    DISPLAY=$display xdotool windowfocus --sync "$window" key Escape
    local code=0
    if ! timeout 20 tail --pid="$pid" -f /dev/null; then
        echo "smoke: $program did not close" >&2
        kill "$pid" 2>/dev/null || true
        failed=1
        return
    fi
    wait "$pid" || code=$?
    if [[ $code -ne 0 ]]; then
        echo "smoke: $program exited with $code" >&2
        cat "$work/$program.log" >&2
        failed=1
        return
    fi
    echo "smoke: $program came up and closed cleanly"
}

smoke KvOemConfig "OEM config"
smoke KvUpgrade "^(Password|MainWindow)$"
exit $failed
