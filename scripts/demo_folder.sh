#!/usr/bin/env bash
# Lays out a demo folder from a finished build (scripts/setup.sh --target demo):
#   scripts/demo_folder.sh FOLDER [--fresh]
# - the demo data of kv_demo_data, written once (--fresh: the whole folder anew);
# - the programs KvOemConfig, KvUpgrade, kvupgrade, kvoemconfig and kv_access_copy with their
#   translations, copied every time, so that the folder runs the latest build;
# - the settings files, copied only where none exist, so that a setting made in
#   them stays;
# - with new data, a released history made with kvupgrade in the folder's local
#   bucket: Acme released 1.0, 1.1 and 1.2, Brightline 2.0 and 2.1, each
#   package stored as SP_<brand>_<version>.zip, its statements signed with the
#   demo's key keys/release.key (made and listed in the settings when they
#   configure no signing).
# KV_BUILD_DIR names another build folder than build/ (build-qt6 for Qt 6's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$root/build}
bin="$build/bin"

demo=
fresh=0
for argument in "$@"; do
    case "$argument" in
        --fresh) fresh=1 ;;
        -*|'') echo "usage: scripts/demo_folder.sh FOLDER [--fresh]" >&2; exit 2 ;;
        *) demo=$argument ;;
    esac
done
[[ -n $demo ]] || { echo "usage: scripts/demo_folder.sh FOLDER [--fresh]" >&2; exit 2; }

new_data=0
if [[ $fresh == 1 ]]; then
    rm -rf "$demo"
fi
if [[ ! -f "$demo/product.mdb" ]]; then
    "$build/tools/kv_demo_data" --out "$demo"
    new_data=1
fi
demo=$(cd "$demo" && pwd)

# The tools read their files beside their own executable.
cp -f "$bin/KvOemConfig" "$bin/KvUpgrade" "$bin/kvupgrade" "$bin/kvoemconfig" "$bin/kv_access_copy" "$demo/"
rm -rf "$demo/translations"
cp -r "$bin/translations" "$demo/"
for settings in "$bin"/*.settings.ini; do
    [[ -e "$demo/$(basename "$settings")" ]] || cp "$settings" "$demo/"
done

# The unlock password the demo's settings file holds in clear, unless
# KV_UPGRADE_PASSWORD gives it.
demo_password() {
    if [[ -n ${KV_UPGRADE_PASSWORD:-} ]]; then
        printf '%s' "$KV_UPGRADE_PASSWORD"
        return
    fi
    sed -n 's/^[[:space:]]*unlockPassword[[:space:]]*=[[:space:]]*//p' "$demo/KvUpgrade.settings.ini" | tr -d '\r' | head -n 1
}

# Makes, uploads and releases each version of a brand from the demo's upgrade
# folder, its read-me naming the version.
release_versions() {
    local brand=$1 work=$2 version
    shift 2
    for version in "$@"; do
        rm -rf "$work/folder"
        cp -r "$demo/upgrade_example" "$work/folder"
        printf '%s selection software, version %s.\n' "$brand" "$version" >"$work/folder/readme.txt"
        printf 'Version %s for %s: faster product search and new series.\n' "$version" "$brand" >"$work/notes.txt"
        kvupgrade make "$brand" "$work/folder" "$version" --out "$work/packages" >/dev/null
        kvupgrade upload "$brand" "$work/packages/SP_${brand}_${version//./_}.zip" "$version" \
            --notes-file "$work/notes.txt" >/dev/null
        kvupgrade release "$brand" --expect "$version" >/dev/null
    done
}

# kvupgrade of the folder on its own local bucket, whatever the environment names.
kvupgrade() {
    (cd "$demo" && env -u KV_OSS_BACKEND -u KV_OSS_LOCAL_FOLDER KV_UPGRADE_PASSWORD="$password" TMPDIR="$work" \
        ./kvupgrade "$@")
}

# A signing key for the demo's releases, listed in the settings, unless they
# configure signing already.
signing_key() {
    grep -q '^\[signing\]' "$demo/KvUpgrade.settings.ini" && return
    mkdir -p "$demo/keys"
    [[ -e "$demo/keys/release.key" ]] || kvupgrade keygen keys/release.key >/dev/null
    printf '\n[signing]\nprivateKeyFile=keys/release.key\npublicKeys=%s\n' \
        "$(tr -d '\r\n' <"$demo/keys/release.key.pub")" >>"$demo/KvUpgrade.settings.ini"
}

if [[ $new_data == 1 ]]; then
    password=$(demo_password)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    signing_key
    if ! { release_versions Acme "$work" 1.0 1.1 1.2 && release_versions Brightline "$work" 2.0 2.1; }; then
        echo "demo: the released versions of the demo bucket could not be made (see above);" \
            "run scripts/demo.sh --fresh to try again" >&2
        exit 1
    fi
fi
echo "Demo folder: $demo"
