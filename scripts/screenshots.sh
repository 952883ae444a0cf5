#!/usr/bin/env bash
# Renews the README's pictures in docs/screenshots/: builds what the demo needs,
# writes fresh demo data, starts each program in a virtual X display (Xvfb) in
# English and in Simplified Chinese (the setting "language") and saves each
# window as a small PNG. Needs xvfb, xdotool and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
shots="$root/docs/screenshots"
work=$(mktemp -d)
trap 'kill "${program_pid:-0}" "${xvfb_pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "screenshots: $tool is missing (xvfb, xdotool, imagemagick)" >&2; exit 1; }
done

"$root/scripts/setup.sh" --target demo --quiet
mkdir -p "$shots"

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >"$work/Xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "screenshots: Xvfb did not start" >&2; cat "$work/Xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# A fresh copy of the demo for language: data, programs, translations and settings.
prepare() {
    local language=$1 demo="$work/$1"
    rm -rf "$demo"
    "$build/tools/kv_demo_data" --out "$demo" >/dev/null
    cp -f "$build"/bin/KvOemConfig "$build"/bin/KvUpgrade "$build"/bin/kv_access_copy "$build"/bin/*.settings.ini "$demo/"
    cp -rf "$build/bin/translations" "$demo/"
    for settings in "$demo"/*.settings.ini; do
        printf 'language=%s\n' "$language" | cat - "$settings" >"$settings.new" && mv "$settings.new" "$settings"
    done
}

program_pid=
start() {
    (cd "$work" && QT_QPA_PLATFORM=xcb TMPDIR="$work" LANG=C.UTF-8 "$work/$1/$2" >"$work/$2.log" 2>&1) &
    program_pid=$!
}

stop() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
}

# The id of the first visible window whose name matches pattern.
wait_window() {
    local id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.2
    done
    echo "screenshots: no window named \"$1\"" >&2
    return 1
}

# Saves the window as docs/screenshots/name.png with at most 256 colours.
shoot() {
    sleep 1.5
    import -window "$1" "$work/shot.png"
    convert "$work/shot.png" -dither None -colors 256 "PNG8:$shots/$2.png"
    echo "screenshots: $2.png"
}

oem_config() {
    local language=$1 title=$2 window
    start "$language" KvOemConfig
    window=$(wait_window "$title")
    shoot "$window" "oemconfig-$language"
    stop
}

upgrade() {
    local language=$1 password_title=$2 title=$3 tab_x=$4 prompt window password
    password=$(sed -n 's/^[[:space:]]*unlockPassword[[:space:]]*=[[:space:]]*//p' "$work/$language/KvUpgrade.settings.ini" | tr -d '\r' | head -n 1)
    start "$language" KvUpgrade
    prompt=$(wait_window "^$password_title\$")
    xdotool windowfocus --sync "$prompt" type --delay 20 "$password"
    xdotool key Return
    window=$(wait_window "$title")
    # It opens on the splash page; the upgrade page's tab is the second, at tab_x.
    shoot "$window" "splash-$language"
    xdotool mousemove --window "$window" "$tab_x" 518 click 1
    shoot "$window" "upgrade-$language"
    stop
}

for language in en zh_CN; do
    prepare "$language"
done
if [[ ${1:-} != upgrade ]]; then
    oem_config en "OEM config"
    oem_config zh_CN "OEM 配置"
fi
upgrade en Password "Splash screens" 160
upgrade zh_CN "密码" "启动画面" 107
