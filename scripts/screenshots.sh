#!/usr/bin/env bash
# Renews the README's pictures in docs/screenshots/: builds what the demo needs,
# lays out fresh demo folders (scripts/demo_folder.sh), starts each program in a
# virtual X display (Xvfb) as a user gets it, without the setting "language":
# in English under the C.UTF-8 locale and in Simplified Chinese under zh_CN.UTF-8,
# and saves each window as a small PNG. In English it then drives each task of
# the walkthrough (new scheme, filter and edit, row menu, list import, picture
# export, comparison with a backup, a second window on the same scheme; package, upload, release, roll back and its result, splash image) far
# enough to show it. Needs xvfb, xdotool and ImageMagick (scripts/setup.sh
# installs them). Lists each picture it could not take and then fails.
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

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/Xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "screenshots: Xvfb did not start" >&2; cat "$work/Xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# A fresh demo folder for language, with the shipped settings files.
prepare() {
    "$root/scripts/demo_folder.sh" "$work/$1" --fresh >/dev/null
}

# The locale that gives a user the language.
locale_of() {
    [[ $1 == zh_CN ]] && echo zh_CN.UTF-8 || echo C.UTF-8
}

program_pid=
start() {
    # A temporary folder of its own: KvUpgrade keeps the page it was left on
    # there, and each start opens as a first start does.
    local temporary
    temporary=$(mktemp -d "$work/tmp.XXXXXX")
    # exec: program_pid is the program itself, so that stop ends it.
    (cd "$work" && unset LC_ALL LC_MESSAGES LANGUAGE &&
        QT_QPA_PLATFORM=xcb TMPDIR="$temporary" LANG=$(locale_of "$1") exec "$work/$1/$2" >"$work/$2.log" 2>&1) &
    program_pid=$!
}

stop() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
}

# The id of the first visible window whose name matches the pattern (an
# extended regular expression). xdotool's own search reads the names in X11's
# compound text and misses Chinese ones, so the names are compared here.
find_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) =~ $1 ]] && { echo "$id"; return 0; }
    done
    return 1
}

wait_window() {
    for _ in $(seq 150); do
        find_window "$1" && return 0
        sleep 0.2
    done
    echo "screenshots: no window named \"$1\"" >&2
    return 1
}

# The pictures taken so far; the end compares them with the expected ones.
taken=()

# Saves the window as docs/screenshots/name.png with at most 256 colours.
shoot() {
    # import without a window waits for a click: never call it so.
    [[ -n $1 ]] || return 1
    sleep 1.5
    import -window "$1" "$work/shot.png" || return 1
    convert "$work/shot.png" -dither None -colors 256 "PNG8:$shots/$2.png" || return 1
    taken+=("$2")
    echo "screenshots: $2.png"
}

# Saves the screen within the window's bounds: the window with the box or menu
# on top of it (there is no window manager, so boxes are windows of their own).
shoot_over() {
    local geometry
    [[ -n $1 ]] || return 1
    sleep 1.5
    geometry=$(xdotool getwindowgeometry --shell "$1") || return 1
    local WIDTH HEIGHT X Y
    eval "$(grep -E '^(WIDTH|HEIGHT|X|Y)=[0-9]+$' <<<"$geometry")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shot.png" || return 1
    convert "$work/shot.png" -dither None -colors 256 "PNG8:$shots/$2.png" || return 1
    taken+=("$2")
    echo "screenshots: $2.png"
}

visible_windows() {
    xdotool search --onlyvisible --class "" 2>/dev/null | sort
}

# Waits until a window opens that is not in the list before: a menu shown a
# second time has no name to search for.
wait_new_window() {
    for _ in $(seq 50); do
        [[ -n $(comm -13 <(echo "$1") <(visible_windows)) ]] && return 0
        sleep 0.2
    done
    echo "screenshots: no menu opened" >&2
    return 1
}

click() {
    xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

# Clicks until a window named exactly title opens: a click while the window
# still loads (its progress dialog takes no input) is dropped.
click_for_window() {
    for _ in $(seq 10); do
        click "$1" "$2" "$3"
        for _ in $(seq 15); do
            find_window "^$4\$" >/dev/null && return 0
            sleep 0.2
        done
    done
    echo "screenshots: no window named \"$4\"" >&2
    return 1
}

# Types text into the first visible window named exactly title and presses Return.
answer() {
    local box
    box=$(wait_window "^$1\$") || return 1
    xdotool windowfocus --sync "$box" type --delay 20 "$2" || return 1
    xdotool key Return
}

# Presses key in the first visible window named exactly title and waits until it closes.
close_box() {
    local box
    box=$(wait_window "^$1\$") || return 1
    xdotool windowfocus --sync "$box" key "${2:-Return}" || return 1
    for _ in $(seq 50); do
        find_window "^$1\$" >/dev/null || return 0
        sleep 0.2
    done
    echo "screenshots: the box \"$1\" stayed open" >&2
    return 1
}

oem_config() {
    local language=$1 title=$2 window
    start "$language" KvOemConfig
    window=$(wait_window "$title") || { stop; return 1; }
    shoot "$window" "oemconfig-$language"
    stop
}

# The tasks of KvOemConfig in English. Positions are relative to the main
# window (1180x660, English texts): the scheme selector (149,22), the buttons
# New (254,22), Find (910,22) and Export pictures (1010,22), the tables
# "Products" (40,67) and "Series 1" (40,84) on the left, cells of the shown
# table on the right; in the comparison (900 wide) the button Compare (848,22)
# and the second table (70,125) below the summary's two lines.
oem_config_tasks() {
    local window before
    start en KvOemConfig
    window=$(wait_window "OEM config") || return 1
    # The window is mapped before it takes clicks.
    sleep 2
    click "$window" 254 22
    wait_window "^Input OEM Name\$" >/dev/null || return 1
    xdotool type --delay 20 "Contoso"
    shoot_over "$window" oemconfig-new-en || return 1
    close_box "Input OEM Name" || return 1

    # Find in the column of the clicked cell (remark): rows with "new".
    click "$window" 40 84
    sleep 1
    click "$window" 433 78
    click "$window" 910 22
    answer Find new || return 1
    sleep 1
    # Edit the remark of the second row in place; Escape drops the edit.
    click "$window" 424 109
    sleep 0.6
    xdotool click --repeat 2 --delay 80 1
    sleep 0.6
    xdotool type --delay 20 "new, R32"
    shoot_over "$window" oemconfig-filter-en || return 1
    xdotool key Escape
    sleep 1
    before=$(visible_windows)
    click "$window" 340 140 3
    wait_new_window "$before" || return 1
    shoot_over "$window" oemconfig-menu-en || return 1
    xdotool key Escape
    sleep 1

    # The demo's list: known product codes and one unknown.
    click "$window" 40 67
    sleep 1
    before=$(visible_windows)
    click "$window" 340 140 3
    wait_new_window "$before" || return 1
    # "Import" is the first entry of the Products table's menu.
    xdotool key Down Return
    answer "Open File" "$work/en/imports/product_names.xlsx" || return 1
    wait_window "^Import preview\$" >/dev/null || return 1
    shoot_over "$window" oemconfig-import-en || return 1
    close_box "Import preview" || return 1
    close_box Notice || return 1

    mkdir -p "$work/pictures"
    click "$window" 1010 22
    answer "Please select folder path to save" "$work/pictures" || return 1
    wait_window "^Notice\$" >/dev/null || return 1
    shoot_over "$window" oemconfig-export-en || return 1
    close_box Notice || return 1

    # Compared with its newest backup, taken before the list import: the
    # rows the import changed.
    before=$(visible_windows)
    click "$window" 149 22 3
    wait_new_window "$before" || return 1
    # "Compare..." is the second entry of the scheme menu.
    xdotool key Down Down Return
    local comparison
    comparison=$(wait_window "^Compare Contoso.db3\$") || return 1
    sleep 1
    click "$comparison" 848 22
    sleep 2
    click "$comparison" 70 125
    shoot_over "$window" oemconfig-compare-en || return 1
    close_box "Compare Contoso.db3" Escape || return 1

    # A second KvOemConfig on the same scheme opens it read-only: the first
    # goes back to Acme.db3, which a program opens first.
    click "$window" 149 22
    sleep 1
    xdotool key Home Return
    sleep 2
    local first=$program_pid second
    start en KvOemConfig
    for _ in $(seq 50); do
        second=$(xdotool search --onlyvisible --name "^OEM config\$" 2>/dev/null | grep -vx "$window" | head -n 1) && [[ -n $second ]] && break
        sleep 0.2
    done
    [[ -n $second ]] || { stop; program_pid=$first; echo "screenshots: no second window" >&2; return 1; }
    shoot "$second" oemconfig-readonly-en
    stop
    program_pid=$first
}

# The tasks of KvUpgrade in English on the demo's local bucket. Positions are
# relative to the main window (868x539): [1] (790,60), [2] (802,91),
# [3] (809,420), [4] (809,451), Roll back (809,482), the tabs (60,518) and
# (160,518), Add on the splash page (56,482).
upgrade_tasks() {
    local window password
    password=$(sed -n 's/^[[:space:]]*unlockPassword[[:space:]]*=[[:space:]]*//p' "$work/en/KvUpgrade.settings.ini" | tr -d '\r' | head -n 1)
    start en KvUpgrade
    answer Password "$password" || return 1
    window=$(wait_window "Splash screens") || return 1
    sleep 2
    click_for_window "$window" 56 482 "Open Image File" || return 1
    answer "Open Image File" "$work/en/bmp/pic_0003.bmp" || return 1
    sleep 2
    shoot_over "$window" splash-add-en || return 1

    click "$window" 160 518
    sleep 1
    click "$window" 790 60
    answer "Choose the upgrade folder..." "$work/en/upgrade_example" || return 1
    sleep 1
    click "$window" 802 91
    wait_window "^Package\$" >/dev/null || return 1
    shoot_over "$window" upgrade-package-en || return 1
    close_box Package || return 1

    click "$window" 809 420
    wait_window "^Uploaded\$" >/dev/null || return 1
    shoot_over "$window" upgrade-upload-en || return 1
    close_box Uploaded || return 1

    click "$window" 809 451
    wait_window "^Release\$" >/dev/null || return 1
    shoot_over "$window" upgrade-release-en || return 1
    close_box Release || return 1
    close_box Released || return 1

    # Roll back, answered Yes: the picture shows its result.
    click "$window" 809 482
    wait_window "^Roll back\$" >/dev/null || return 1
    before=$(visible_windows)
    close_box "Roll back" || return 1
    wait_new_window "$before" || return 1
    shoot_over "$window" upgrade-rollback-en || return 1
    xdotool key Return
}

upgrade() {
    local language=$1 password_title=$2 title=$3 tab_x=$4 prompt window password
    password=$(sed -n 's/^[[:space:]]*unlockPassword[[:space:]]*=[[:space:]]*//p' "$work/$language/KvUpgrade.settings.ini" | tr -d '\r' | head -n 1)
    start "$language" KvUpgrade
    prompt=$(wait_window "^$password_title\$") || { stop; return 1; }
    xdotool windowfocus --sync "$prompt" type --delay 20 "$password"
    xdotool key Return
    window=$(wait_window "$title") || { stop; return 1; }
    # It opens on the splash page; the upgrade page's tab is the second, at tab_x.
    shoot "$window" "splash-$language"
    xdotool mousemove --window "$window" "$tab_x" 518 click 1
    shoot "$window" "upgrade-$language"
    stop
}

for language in en zh_CN; do
    prepare "$language"
done
expected=(splash-en upgrade-en splash-zh_CN upgrade-zh_CN
          splash-add-en upgrade-package-en upgrade-upload-en upgrade-release-en upgrade-rollback-en)
if [[ ${1:-} != upgrade ]]; then
    expected+=(oemconfig-en oemconfig-zh_CN oemconfig-new-en oemconfig-filter-en oemconfig-menu-en oemconfig-export-en
               oemconfig-import-en oemconfig-compare-en oemconfig-readonly-en)
    oem_config en "OEM config" || true
    oem_config zh_CN "OEM 配置" || true
    # The tasks change the data: they run on a fresh copy.
    prepare en
    oem_config_tasks || echo "screenshots: KvOemConfig's tasks stopped early" >&2
    stop
fi
upgrade en Password "Splash screens" 160 || true
upgrade zh_CN "密码" "启动画面" 107 || true
prepare en
upgrade_tasks || echo "screenshots: KvUpgrade's tasks stopped early" >&2
stop

missing=()
for name in "${expected[@]}"; do
    [[ " ${taken[*]} " == *" $name "* ]] || missing+=("$name")
done
if ((${#missing[@]})); then
    echo "screenshots: not taken: ${missing[*]}" >&2
    exit 1
fi
