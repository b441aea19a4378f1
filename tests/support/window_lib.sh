# The shell the window programs' end-to-end scripts share, on Linux (Xvfb) and under Wine: a
# virtual display of the script's own, the program started and ended as a user would, its
# window found and clicked, screenshots, and the simulated device's wire log read. Sourced by a
# bash script with `set -euo pipefail`:
#
#   source "$(dirname "$0")/../support/window_lib.sh"
#   window_display "$0" "$@"; shift   # from here on under a display of its own
#   WINDOW_WHO="e2e" WINDOW_OUT=$out WINDOW_WIRE_LOG=$out/wire.log
#   window_start "$out/program.log" env QRT_SIM_LOG="$WINDOW_WIRE_LOG" "$program"
#   window_find 20 '^QRT USB Interface loader$' || fail "the window did not appear"
#   wait_for 10 has_request ReadVers || fail "the device was not asked for its versions"
#   window_click "$WINDOW_ID" 358 288 133 212
#   window_screenshot "$out/finished.png"
#   ... close the window ..., then: window_wait_end 100 "the close request"
#
# A script may define window_on_exit, which runs when it ends, after the program is stopped.

# The one who speaks in failures ("e2e", "windows e2e"), the folder of the program's output and
# the device's wire log; set by the script.
WINDOW_WHO=${WINDOW_WHO:-e2e}
WINDOW_OUT=${WINDOW_OUT:-}
WINDOW_WIRE_LOG=${WINDOW_WIRE_LOG:-}
# The program started by window_start while it runs.
WINDOW_PID=""
WINDOW_PROGRAM_LOG=""

# window_display SCRIPT ARGS...: runs SCRIPT again under a virtual X display of its own, on a
# free display number, with --inner before ARGS; returns at once when that is where it runs
# already (the script then shifts --inner away).
window_display() {
    local script=$1
    shift
    if [ "${1:-}" != "--inner" ]; then
        exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$script" --inner "$@"
    fi
}

window_cleanup() {
    if [ -n "$WINDOW_PID" ]; then kill "$WINDOW_PID" 2>/dev/null || true; fi
    if declare -F window_on_exit >/dev/null; then window_on_exit; fi
    return 0
}
trap window_cleanup EXIT

# fail WHY: says it with the program's output and the wire log's last lines, and ends the script.
fail() {
    echo "$WINDOW_WHO: $*" >&2
    if [ -n "$WINDOW_PROGRAM_LOG" ] && [ -f "$WINDOW_PROGRAM_LOG" ]; then
        sed 's/^/  program: /' "$WINDOW_PROGRAM_LOG" >&2
    fi
    if [ -n "$WINDOW_WIRE_LOG" ] && [ -f "$WINDOW_WIRE_LOG" ]; then
        tail -n 5 "$WINDOW_WIRE_LOG" | sed 's/^/  wire: /' >&2
    fi
    exit 1
}

# wait_for SECONDS COMMAND...: until the command succeeds; false when the time runs out first.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# The device's wire log: the requests it received, in order, as the log describes them; the
# payload of the first request so described; whether it received one so described.
requests() { cut -d'|' -f1 "$WINDOW_WIRE_LOG" 2>/dev/null | sed 's/ *$//'; }
payload_of() { grep "^$1 *|" "$WINDOW_WIRE_LOG" | head -n 1 | cut -d'|' -f2 | sed 's/^ *//'; }
has_request() { requests | grep -qx "$1"; }

# The requests an upload of the carried image makes, from the greeting to the restart, with the
# version record of VERSION: what the wire log of a whole upload through the window holds.
upload_requests() {  # upload_requests VERSION
    printf '%s\n' Greeting ReadVers
    local i
    for ((i = 0; i < 260; i++)); do printf 'WriteMem 0x%04X 64\n' $((i * 64)); done
    printf '%s\n' "ReadCheck 0x40FF" "WriteVers $1" ReadVers Reset
}

# window_start LOG COMMAND...: starts the program in the background, its output in LOG.
window_start() {
    WINDOW_PROGRAM_LOG=$1
    shift
    "$@" >"$WINDOW_PROGRAM_LOG" 2>&1 &
    WINDOW_PID=$!
}

# window_find SECONDS TITLE: waits for a shown X window whose title matches TITLE (a regular
# expression) and puts its id in WINDOW_ID; false when none appears in time.
WINDOW_ID=""
window_find() {
    WINDOW_ID=$(timeout "$1" xdotool search --sync --onlyvisible --name "$2" | head -n 1) || true
    [ -n "$WINDOW_ID" ]
}

# window_click WID WIDTH HEIGHT X Y: a click at (X, Y) of the form, whose client area is WIDTH x
# HEIGHT, in the X window WID. The X window may hold a frame around the client area (Wine draws
# its own, as no window manager runs): side borders alike, the caption above; without a frame
# they are 0.
window_click() {
    local wid=$1 width=$2 height=$3 x=$4 y=$5
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    local border=$(((WIDTH - width) / 2))
    local top=$((HEIGHT - height - border))
    xdotool mousemove $((X + border + x)) $((Y + top + y)) click 1
}

# window_screenshot FILE: the whole display.
window_screenshot() { import -window root "$1"; }

# window_wait_end TENTHS WHAT: the program ends within TENTHS tenths of a second after WHAT (the
# close request just sent), with status 0; the script fails otherwise.
window_wait_end() {
    local tenths=$1 what=$2 status=0
    for _ in $(seq "$tenths"); do
        kill -0 "$WINDOW_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$WINDOW_PID" 2>/dev/null; then fail "the program did not end after $what"; fi
    wait "$WINDOW_PID" || status=$?
    WINDOW_PID=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
