#!/usr/bin/env bash
# Checks what a user without a display is told: both programs and
# scripts/demo.sh name the missing display and the xvfb-run command, end with a
# non-zero exit code, and demo.sh says it before building anything.
#   scripts/check_no_display.sh KVOEMCONFIG KVUPGRADE
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

without_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# expect NAME EXPECTED_TEXT... -- COMMAND...: COMMAND fails (not by a signal)
# and its output holds each expected text.
expect() {
    local name=$1
    shift
    local expected=()
    while [[ $1 != -- ]]; do
        expected+=("$1")
        shift
    done
    shift
    local output code=0
    output=$(timeout 60 "${without_display[@]}" "$@" 2>&1) || code=$?
    if ((code == 0 || code >= 124)); then
        echo "FAIL: $name ended with exit code $code; its output:" >&2
        printf '%s\n' "$output" >&2
        failed=1
        return
    fi
    local text
    for text in "${expected[@]}"; do
        if [[ $output != *"$text"* ]]; then
            echo "FAIL: $name did not say \"$text\"; it said:" >&2
            printf '%s\n' "$output" >&2
            failed=1
            return
        fi
    done
    echo "PASS: $name"
}

for program in "$@"; do
    expect "$(basename "$program") without a display" \
        "$(basename "$program") needs a display" "xvfb-run -a $program" -- "$program"
done

# Any build or install step of demo.sh leaves a mark here.
mkdir -p "$work/stubs"
for tool in cmake make apt-get npm dpkg-query; do
    printf '#!/bin/sh\necho %s >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/stubs/$tool"
    chmod +x "$work/stubs/$tool"
done
expect "demo.sh without a display" "KvUpgrade needs a display" "xvfb-run -a $root/scripts/demo.sh upgrade" -- \
    env PATH="$work/stubs:$PATH" "$root/scripts/demo.sh" upgrade
if [[ -f $work/called ]]; then
    echo "FAIL: demo.sh ran $(paste -sd, "$work/called") before saying that there is no display" >&2
    failed=1
fi
exit $failed
