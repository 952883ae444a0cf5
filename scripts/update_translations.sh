#!/usr/bin/env bash
# Renews translations/*.ts from the sources with lupdate (qttools5-dev-tools):
# new texts are added unfinished, texts no longer used are dropped, and the
# translations already made are kept. Fill them in with Qt Linguist
# (linguist translations/KvUpgrade_en.ts) and commit the .ts files; the build
# compiles them. The test tst_translations fails while a text is left.
#   scripts/update_translations.sh [FOLDER]   renews the .ts files in FOLDER
#                                             instead (the test renews copies)
# LUPDATE names the lupdate program when it is not on the PATH.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(cd "${1:-$root/translations}" && pwd)
cd "$root"

lupdate_tool=${LUPDATE:-lupdate}
command -v "$lupdate_tool" >/dev/null 2>&1 || lupdate_tool=/usr/lib/qt5/bin/lupdate
# Without line numbers the files change only where texts change.
options=(-no-obsolete -locations none -silent)

"$lupdate_tool" "${options[@]}" oem_config libs/KvCommon libs/KvDatabase libs/KvLanguage \
    -ts "$folder/KvOemConfig_en.ts" "$folder/KvOemConfig_zh_CN.ts"
"$lupdate_tool" "${options[@]}" upgrade libs/KvCommon libs/KvOss \
    -ts "$folder/KvUpgrade_en.ts" "$folder/KvUpgrade_zh_CN.ts"

# What is left to translate, per file: a Chinese text without its English
# translation, or an English one without its Chinese.
for ts in "$folder"/*.ts; do
    unfinished=$(grep -c 'type="unfinished"' "$ts" || true)
    echo "${ts#"$root"/}: $unfinished unfinished (English texts in the _en files need none)"
done
