#!/usr/bin/env bash
# Renews translations/*.ts from the sources with lupdate (qttools5-dev-tools):
# new texts are added unfinished, texts no longer used are dropped, and the
# translations already made are kept. Fill them in with Qt Linguist
# (linguist translations/KvUpgrade_en.ts) and commit the .ts files; the build
# compiles them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

lupdate_tool=lupdate
command -v "$lupdate_tool" >/dev/null 2>&1 || lupdate_tool=/usr/lib/qt5/bin/lupdate
# Without line numbers the files change only where texts change.
options=(-no-obsolete -locations none -silent)

"$lupdate_tool" "${options[@]}" oem_config libs/KvCommon libs/KvDatabase libs/KvLanguage \
    -ts translations/KvOemConfig_en.ts translations/KvOemConfig_zh_CN.ts
"$lupdate_tool" "${options[@]}" upgrade libs/KvCommon libs/KvOss \
    -ts translations/KvUpgrade_en.ts translations/KvUpgrade_zh_CN.ts

# What is left to translate, per file.
for ts in translations/*.ts; do
    unfinished=$(grep -c 'type="unfinished"' "$ts" || true)
    echo "$ts: $unfinished unfinished"
done
