#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing) and configures
# and builds it in build/. Safe to run again: it only does what is missing.
#   --qt6          builds against Qt 6 instead, in build-qt6/, and installs
#                  Qt 6's packages too
#   --target NAME  builds only that target (may be given more than once)
#   --quiet        writes the build's output to build.log in the build folder
#                  and shows only its progress; the errors in full when it fails
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

targets=()
quiet=0
qt6=0
while (($#)); do
    case "$1" in
        --qt6) qt6=1; shift ;;
        --target) targets+=("${2:?--target needs a target name}"); shift 2 ;;
        --quiet) quiet=1; shift ;;
        *) echo "usage: scripts/setup.sh [--qt6] [--target NAME]... [--quiet]" >&2; exit 2 ;;
    esac
done

packages=(
    cmake g++ make pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libsqlite3-dev
    qttools5-dev qttools5-dev-tools qttranslations5-l10n
    libquazip1-qt5-dev libdeflate-dev zlib1g-dev libssl-dev 7zip
    mdbtools-dev mdbtools
    libfreexl-dev libxlsxwriter-dev python3-xlwt
    sqlite3 sqlite3-tools libsqlite3-dev zip unzip
    xvfb xauth xdotool imagemagick
    fonts-wqy-microhei
    radosgw ceph-mon ceph-osd s3cmd curl rclone
)
if ((qt6)); then
    # Core5Compat: QTextCodec, for the files in the system's encoding and in GBK.
    packages+=(
        qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-5compat-dev
        qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
        libquazip1-qt6-dev
    )
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    [[ "$status" == ii* ]] || missing+=("$package")
done

# Node.js may come from elsewhere than Debian (with npm inside); take Debian's only when absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Run this script as root (it installs them with apt-get), or install them yourself:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Test servers and tools from the npm registry (see package.json).
if [[ -f "$root/package.json" ]]; then
    if [[ ! -d "$root/node_modules" || "$root/package.json" -nt "$root/node_modules/.installed" ]]; then
        (cd "$root" && npm install --no-audit --no-fund --loglevel=error && touch node_modules/.installed)
    fi
fi

if ((qt6)); then
    build="$root/build-qt6"
    qt_option=-DKV_QT_MAJOR=6
else
    build="$root/build"
    qt_option=-DKV_QT_MAJOR=5
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$qt_option" >/dev/null
fi
build_command=(cmake --build "$build" --parallel "$(nproc)")
if ((${#targets[@]})); then
    build_command+=(--target "${targets[@]}")
fi
if ((quiet == 0)); then
    "${build_command[@]}"
    exit 0
fi

# Progress on one line, a step at every tenth; everything else goes to the log.
log="$build/build.log"
show_progress() {
    local line next=10
    printf 'build:'
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        if [[ $line =~ ^\[\ *([0-9]+)%\] ]] && ((BASH_REMATCH[1] >= next)); then
            printf ' %s%%' "${BASH_REMATCH[1]}"
            next=$((BASH_REMATCH[1] / 10 * 10 + 10))
        fi
    done
    printf '\n'
}
: >"$log"
if ! "${build_command[@]}" 2>&1 | show_progress; then
    echo "The build failed. Its output without the progress lines (the whole of it is in $log):" >&2
    grep -Ev '^\[ *[0-9]+%\]|^(Scanning dependencies of target|Consolidate compiler generated dependencies of target) ' \
        "$log" >&2 || tail -n 50 "$log" >&2
    exit 1
fi
