#!/usr/bin/env bash
# Builds the two programs, kvupgrade and the demo data tool, lays out build/demo
# (scripts/demo_folder.sh: data once, programs every time, settings files only
# where none exist) and starts KvOemConfig there. "scripts/demo.sh upgrade"
# starts KvUpgrade instead; "--fresh" writes the demo data and settings anew.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

program=KvOemConfig
fresh=0
for argument in "$@"; do
    case "$argument" in
        upgrade|KvUpgrade) program=KvUpgrade ;;
        oem|KvOemConfig) program=KvOemConfig ;;
        --fresh) fresh=1 ;;
        *) echo "usage: scripts/demo.sh [upgrade] [--fresh]" >&2; exit 2 ;;
    esac
done

# On Linux Qt needs an X11 or Wayland display unless it is told to draw
# nowhere; say so now rather than after a build of several minutes.
display_needed() {
    [[ $(uname -s) == Linux && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]] || return 1
    local plugin plugins
    IFS=';' read -ra plugins <<<"${QT_QPA_PLATFORM:-}"
    for plugin in "${plugins[@]}"; do
        plugin=${plugin%%:*}
        [[ -z $plugin || $plugin == xcb || $plugin == wayland* ]] || return 1
    done
    return 0
}
if display_needed; then
    {
        echo "$program needs a display to show its window, and there is none: neither DISPLAY nor WAYLAND_DISPLAY is set."
        echo "Start the demo on a desktop, or in a virtual display under Xvfb:"
        echo "    xvfb-run -a $0${*:+ $*}"
    } >&2
    exit 1
fi

echo "Building KvOemConfig, KvUpgrade, kvupgrade and the demo data tool; the first build takes a few minutes."
"$root/scripts/setup.sh" --target demo --quiet

demo="$root/build/demo"
if [[ $fresh == 1 ]]; then
    "$root/scripts/demo_folder.sh" "$demo" --fresh
else
    "$root/scripts/demo_folder.sh" "$demo"
fi
if [[ $program == KvUpgrade ]]; then
    password=$(sed -n 's/^[[:space:]]*unlockPassword[[:space:]]*=[[:space:]]*//p' "$demo/KvUpgrade.settings.ini" | tr -d '\r' | head -n 1)
    [[ $password == md5:* ]] && password=
    echo "KvUpgrade asks for its password first: ${password:-the one whose digest build/demo/KvUpgrade.settings.ini holds}"
fi
exec "$demo/$program"
