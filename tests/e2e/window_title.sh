#!/usr/bin/env bash
# End to end: the window program on its simulated device says so in its title bar, in the
# language asked for: with the texts as written (--lang C, and with no --lang under the pinned C
# locale) and in English (--lang en). A screenshot of the English window is kept in OUT_DIR.
#   window_title.sh PROGRAM OUT_DIR X11_CLOSE
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --inner "$@"
fi
shift
program=$1 out=$2 closer=$3
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true' EXIT

fail() {
    echo "e2e: $*" >&2
    exit 1
}

# check NAME TITLE ARGS...: the program started with ARGS shows a window titled TITLE.
check() {
    local name=$1 title=$2
    shift 2
    "$program" --simulate "$@" >"$out/$name.log" 2>&1 &
    app_pid=$!
    local wid
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^QRT USB Interface loader' \
          | head -n 1) || fail "$name: the window did not appear"
    [ -n "$wid" ] || fail "$name: the window did not appear"
    local shown
    shown=$(xprop -id "$wid" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
    [ "$shown" = "$title" ] || fail "$name: the title is \"$shown\", not \"$title\""
    echo "$name: $shown"
    sleep 0.3
    import -window root "$out/$name.png"
    "$closer" "$wid" || fail "$name: the close request could not be sent"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "$name: the program did not end after the close request"
    wait "$app_pid" || fail "$name: the program ended with status $?"
    app_pid=""
}

check as-written "QRT USB Interface loader (demo) — имитация устройства"
check lang-c "QRT USB Interface loader (demo) — имитация устройства" --lang C
check lang-en "QRT USB Interface loader (demo) — simulated device" --lang en
