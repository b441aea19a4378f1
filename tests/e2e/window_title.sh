#!/usr/bin/env bash
# End to end: the window program on its simulated device says so in its title bar, in the
# language asked for: with the texts as written (--lang C, and with no --lang under the pinned C
# locale) and in English (--lang en). A screenshot of the English window is kept in OUT_DIR.
#   window_title.sh PROGRAM OUT_DIR X11_CLOSE
set -euo pipefail
source "$(dirname "$0")/../support/window_lib.sh"
window_display "$0" "$@"
shift
program=$1 out=$2 closer=$3
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log

# check NAME TITLE ARGS...: the program started with ARGS shows a window titled TITLE.
check() {
    local name=$1 title=$2
    shift 2
    window_start "$out/$name.log" "$program" --simulate "$@"
    window_find 20 '^QRT USB Interface loader' || fail "$name: the window did not appear"
    local wid=$WINDOW_ID shown
    shown=$(xprop -id "$wid" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
    [ "$shown" = "$title" ] || fail "$name: the title is \"$shown\", not \"$title\""
    echo "$name: $shown"
    sleep 0.3
    window_screenshot "$out/$name.png"
    "$closer" "$wid" || fail "$name: the close request could not be sent"
    window_wait_end 100 "the close request ($name)"
}

check as-written "QRT USB Interface loader (demo) — имитация устройства"
check lang-c "QRT USB Interface loader (demo) — имитация устройства" --lang C
check lang-en "QRT USB Interface loader (demo) — simulated device" --lang en
