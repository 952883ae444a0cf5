#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the programs come with
# what they read beside themselves (settings files, translations, the Access
# reader) and that the installed copies start: KvOemConfig and KvUpgrade are
# still running after a few seconds on the offscreen platform (each waits for
# its user), kvupgrade and kvoemconfig answer a wrong call with their usage text.
#   scripts/check_install.sh BUILD_FOLDER
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

if ! cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install did not finish"
    exit 1
fi
bin="$work/prefix/bin"
for file in KvOemConfig KvUpgrade kvupgrade kvoemconfig kv_access_copy KvOemConfig.settings.ini KvUpgrade.settings.ini \
    translations/KvOemConfig_en.qm translations/KvOemConfig_zh_CN.qm \
    translations/KvUpgrade_en.qm translations/KvUpgrade_zh_CN.qm; do
    [[ -f $bin/$file ]] || fail "the installation lacks bin/$file"
done

# Started from an empty folder with a home of their own, so that they touch no user's files.
mkdir -p "$work/home" "$work/run"
for program in KvOemConfig KvUpgrade; do
    code=0
    (cd "$work/run" && HOME="$work/home" TMPDIR="$work/run" QT_QPA_PLATFORM=offscreen \
        timeout 5 "$bin/$program" >"$work/$program.log" 2>&1) || code=$?
    if ((code == 124)); then
        echo "PASS: the installed $program started"
    else
        fail "the installed $program ended with exit code $code within 5 seconds; its output:"
        cat "$work/$program.log" >&2
    fi
done

code=0
output=$(HOME="$work/home" "$bin/kvupgrade" 2>&1) || code=$?
if ((code == 2)) && [[ $output == *"usage: kvupgrade COMMAND"* ]]; then
    echo "PASS: the installed kvupgrade started"
else
    fail "the installed kvupgrade without arguments ended with exit code $code and said:"
    printf '%s\n' "$output" >&2
fi

code=0
output=$(HOME="$work/home" "$bin/kvoemconfig" 2>&1) || code=$?
if ((code == 2)) && [[ $output == *"usage: kvoemconfig"* ]]; then
    echo "PASS: the installed kvoemconfig started"
else
    fail "the installed kvoemconfig without arguments ended with exit code $code and said:"
    printf '%s\n' "$output" >&2
fi
exit $failed
