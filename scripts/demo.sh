#!/usr/bin/env bash
# Builds everything and starts KvOemConfig on demo data in build/demo.
# "scripts/demo.sh upgrade" starts KvUpgrade instead; "--fresh" rewrites the demo data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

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

demo="$root/build/demo"
if [[ $fresh == 1 || ! -f "$demo/product.mdb" ]]; then
    rm -rf "$demo"
    "$root/build/tools/kv_demo_data" --out "$demo"
    echo "Demo data written to $demo"
fi
# The tools read their files beside their own executable.
cp -f "$root"/build/bin/KvOemConfig "$root"/build/bin/KvUpgrade "$root"/build/bin/*.settings.ini "$demo/"
if [[ -z "${DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display: set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without one." >&2
fi
if [[ $program == KvUpgrade ]]; then
    echo "KvUpgrade asks for its password first: the shipped one is in build/demo/KvUpgrade.settings.ini."
fi
exec "$demo/$program"
