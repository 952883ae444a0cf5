#!/usr/bin/env bash
# Starts each program on fresh demo data in a virtual X display and uses it as a
# user would: KvOemConfig comes up, stays open on Escape and closes by its
# window's close button (the only way it closes); KvUpgrade ends with
# exit code 0 when its password prompt is cancelled, and after a wrong password
# and then the demo password shows its main window, which then closes cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb_pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The demo folder as users get it: programs, translations, settings and a
# local bucket with a released history.
"$root/scripts/demo_folder.sh" "$work/demo" --fresh >/dev/null

# Xvfb picks a free display number and writes it once it accepts clients.
# -noreset: no server reset when a program closes, which would refuse the next one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/Xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "smoke: Xvfb did not start:" >&2
    cat "$work/Xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$(head -n 1 "$work/display")

program_pid=
program_name=
start() {
    local program=$1
    program_name=$program
    # An English locale, so that the window titles below are the English ones.
    (cd "$work" && unset LC_ALL LC_MESSAGES LANGUAGE &&
        QT_QPA_PLATFORM=xcb TMPDIR="$work" LANG=C.UTF-8 exec "$work/demo/$program" >"$work/$program.log" 2>&1) &
    program_pid=$!
}

# The id of a visible window whose name matches pattern and that is not the
# window ignored (a dialog that is going away); fails after 30 seconds.
wait_window() {
    local pattern=$1 ignored=${2:-} id
    for _ in $(seq 150); do
        for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
            if [[ $id != "$ignored" ]]; then
                echo "$id"
                return 0
            fi
        done
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# Asks a window to close, as a window manager's close button does (Xvfb runs none).
close_window() {
    python3 - "$1" <<'PYTHON'
import ctypes, sys
xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
xlib.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
xlib.XFlush(display)
xlib.XCloseDisplay(display)
PYTHON
}

# Waits for the program to end and checks that it ended with exit code 0.
expect_clean_exit() {
    local program=$1 code=0
    if ! timeout 20 tail --pid="$program_pid" -f /dev/null; then
        echo "smoke: $program did not close" >&2
        kill "$program_pid" 2>/dev/null || true
        return 1
    fi
    wait "$program_pid" || code=$?
    if [[ $code -ne 0 ]]; then
        echo "smoke: $program exited with $code" >&2
        cat "$work/$program.log" >&2
        return 1
    fi
}

fail() {
    echo "smoke: $1" >&2
    kill "$program_pid" 2>/dev/null || true
    cat "$work/$program_name.log" >&2 2>/dev/null || true
    return 1
}

smoke_oem_config() {
    local window
    start KvOemConfig
    window=$(wait_window "OEM config") || { fail "KvOemConfig showed no window named \"OEM config\""; return 1; }
    sleep 1
    xdotool windowfocus --sync "$window" key Escape
    sleep 1
    kill -0 "$program_pid" 2>/dev/null || { fail "KvOemConfig closed on Escape"; return 1; }
    close_window "$window"
    expect_clean_exit KvOemConfig || return 1
    echo "smoke: KvOemConfig came up, stayed open on Escape and closed by its close button"
}

smoke_upgrade_cancel() {
    local prompt
    start KvUpgrade
    prompt=$(wait_window "^Password$") || { fail "KvUpgrade showed no password prompt"; return 1; }
    xdotool windowfocus --sync "$prompt" key Escape
    expect_clean_exit KvUpgrade || return 1
    echo "smoke: KvUpgrade ended cleanly when its password was refused"
}

smoke_upgrade_unlock() {
    local password prompt retry window
    password=$(sed -n 's/^[[:space:]]*unlockPassword[[:space:]]*=[[:space:]]*//p' "$work/demo/KvUpgrade.settings.ini" |
        tr -d '\r' | head -n 1)
    if [[ -z $password || $password == md5:* ]]; then
        fail "the demo settings hold no password in clear text to enter"
        return 1
    fi
    start KvUpgrade
    prompt=$(wait_window "^Password$") || { fail "KvUpgrade showed no password prompt"; return 1; }
    xdotool windowfocus --sync "$prompt" type --delay 20 "not-$password"
    xdotool key Return
    retry=$(wait_window "^Password$" "$prompt") || { fail "KvUpgrade did not ask again after a wrong password"; return 1; }
    xdotool windowfocus --sync "$retry" type --delay 20 "$password"
    xdotool key Return
    window=$(wait_window "^Splash screens & upgrades$") || { fail "KvUpgrade showed no main window after the password"; return 1; }
    sleep 1
    close_window "$window"
    expect_clean_exit KvUpgrade || return 1
    echo "smoke: KvUpgrade took the password after a wrong one, showed its main window and closed cleanly"
}

failed=0
smoke_oem_config || failed=1
smoke_upgrade_cancel || failed=1
smoke_upgrade_unlock || failed=1
exit $failed
