#!/usr/bin/env bash
# The main window under a real window manager: maximise and restore with the
# window's own buttons, then a drag of the caption, on its own Xvfb server with
# openbox. The window must stay on the screen, keep its restored size and move by
# the drag. Usage: window_manager_test.sh <pagevault executable> <data folder>
set -u

program=$1
data=$2

missing=()
for tool in Xvfb openbox xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "FAILED: ${missing[*]} missing: run scripts/install-deps"
    exit 1
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Says what went wrong with what the program and the window manager printed,
# so that a failure seen once can be understood from the test's output alone.
fail() {
    echo "FAILED: $*"
    for log in program openbox; do
        if [[ -s "$work/$log.log" ]]; then
            echo "--- $log output:"
            tail -n 40 "$work/$log.log"
        fi
    done
    if [[ -n ${window:-} ]]; then
        echo "--- window state:"
        xprop -id "$window" _NET_WM_STATE WM_NORMAL_HINTS 2>&1
    fi
    exit 1
}

# Polls a condition (a command) for up to 30 seconds.
waitFor() {
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The server picks a free display and writes its number on descriptor 3.
# -noreset: the probes below must not make the server reset between clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
waitFor test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
waitFor sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start"

# A copy of the program beside its own settings: nothing of the build tree is written.
mkdir -p "$work/bin" "$work/home"
cp "$program" "$work/bin/pagevault"
sed 's/^showhelp=.*/showhelp=0/' "$data/Pagevault.en.ini" >"$work/bin/Pagevault.en.ini"
HOME="$work/home" LANG=C.UTF-8 "$work/bin/pagevault" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

window=""
findWindow() {
    window=$(xdotool search --onlyvisible --name '^Pagevault$' 2>/dev/null | head -n1)
    [[ -n $window ]]
}
waitFor findWindow || fail "the main window did not appear"

x=0 y=0 w=0 h=0
geometry() {
    local info
    info=$(xwininfo -id "$window") || return 1
    x=$(awk '/Absolute upper-left X/{print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/{print $4}' <<<"$info")
    w=$(awk '/Width/{print $2}' <<<"$info")
    h=$(awk '/Height/{print $2}' <<<"$info")
}
maximised() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
normal() { ! maximised; }
onScreen() {
    geometry && ((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 800))
}
# The restore and maximise buttons share one place near the right end of the caption.
clickSizeButton() {
    geometry
    xdotool mousemove $((x + w - 32)) $((y + 13)) click 1
}

waitFor maximised || fail "the window did not start maximised"
for round in 1 2; do
    clickSizeButton
    waitFor normal || fail "restore $round left the window maximised"
    waitFor onScreen || fail "restore $round put the window at $x,$y size ${w}x$h"
    ((w < 1280)) || fail "restore $round kept the screen's width $w"
    restored="${w}x$h"
    clickSizeButton
    waitFor maximised || fail "maximise $round did not maximise (at $x,$y size ${w}x$h)"
    geometry
    ((x == 0 && y == 0 && w == 1280)) || fail "maximise $round gave $x,$y size ${w}x$h"
done
clickSizeButton
waitFor normal || fail "the last restore left the window maximised"
waitFor onScreen || fail "the last restore put the window at $x,$y size ${w}x$h"
geometry
[[ "${w}x$h" == "$restored" ]] || fail "restored size ${w}x$h, before $restored"

# A drag of the caption moves the window by the pointer's way and nothing else.
# The window manager takes the move over from where the pointer is when the
# program asks it to, which on a busy machine can be after the first steps: so
# the pointer creeps right until the window follows, and the drag is measured
# from there.
grab=$((x + 200))
pointerY=$((y + 15))
xdotool mousemove "$grab" "$pointerY" mousedown 1
started() { geometry && ((x != startX)); }
startX=$x
for _ in $(seq 100); do
    grab=$((grab + 1))
    xdotool mousemove "$grab" "$pointerY"
    sleep 0.1
    started && break
done
started || fail "the window did not follow the pointer at the start of the drag"
# Settled: the window has caught up with the pointer.
settled() {
    local lastX=$x lastY=$y
    sleep 0.2
    geometry && ((x == lastX && y == lastY))
}
waitFor settled || fail "the window did not come to rest at the start of the drag"
startX=$x startY=$y
for step in 1 2 3 4; do
    xdotool mousemove $((grab + 15 * step)) $((pointerY + 10 * step))
    sleep 0.1
done
xdotool mouseup 1
moved() { geometry && ((x == startX + 60 && y == startY + 40)); }
waitFor moved || fail "the drag left the window at $x,$y size ${w}x$h (from $startX,$startY)"
[[ "${w}x$h" == "$restored" ]] || fail "the drag changed the size to ${w}x$h"
normal || fail "the drag maximised the window"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "PASSED"
