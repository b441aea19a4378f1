#!/usr/bin/env bash
# End to end: the built window program started as a user would, under a virtual X display,
# talking to the simulated device through the real run-time loading of the vendor library (the
# drop-in libftd2xx.so found on LD_LIBRARY_PATH). The upload button is clicked, the upload runs
# to its end, the window is closed with a normal close request (WM_DELETE_WINDOW), and the
# device's wire log is compared with the requests an upload must make. Screenshots of the ready
# and the finished window are kept in OUT_DIR. PROGRAM is a firmware build (a demonstration build
# refuses the drop-in); the device is told the greeting and marker of its release, and the wire
# log must show them and VERSION.
#   window_upload.sh PROGRAM DROPIN_DIR OUT_DIR X11_CLOSE GREETING MARKER VERSION
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
    # A virtual display of its own, on a free display number.
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --inner "$@"
fi
shift
program=$1 dropin=$2 out=$3 closer=$4 greeting=$5 marker=$6 version=$7
mkdir -p "$out"
log=$out/wire.log
rm -f "$log" "$out"/*.png "$out/program.log"
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true' EXIT

fail() {
    echo "e2e: $*" >&2
    [ -f "$out/program.log" ] && sed 's/^/  program: /' "$out/program.log" >&2
    [ -f "$log" ] && tail -n 5 "$log" | sed 's/^/  wire: /' >&2
    exit 1
}
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
requests() { cut -d'|' -f1 "$log" 2>/dev/null | sed 's/ *$//'; }
payload_of() { grep "^$1 *|" "$log" | head -n 1 | cut -d'|' -f2 | sed 's/^ *//'; }
has_request() { requests | grep -qx "$1"; }

# No arguments: the real device path, through the vendor library found by its plain name.
LD_LIBRARY_PATH="$dropin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" QRT_SIM_LOG="$log" \
    QRT_SIM_GREETING="$greeting" QRT_SIM_MARKER="$marker" \
    "$program" >"$out/program.log" 2>&1 &
app_pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^QRT USB Interface loader$' \
      | head -n 1) || fail "the window did not appear"
[ -n "$wid" ] || fail "the window did not appear"
wait_for 10 has_request ReadVers || fail "the device was not asked for its versions"
# The window carries the application icon.
xprop -id "$wid" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' || fail "the window has no icon"
sleep 0.5  # let the window paint the versions
import -window root "$out/ready.png"

# Upload (Button1): panel at (8, 8), the button at (88, 192) within it, 75 x 25.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + 8 + 88 + 37)) $((Y + 8 + 192 + 12)) click 1
wait_for 60 has_request Reset || fail "the upload did not reach the restart"
sleep 0.5
import -window root "$out/finished.png"

"$closer" "$wid" || fail "the close request could not be sent"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after the close request"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=""

expected=$(
    printf '%s\n' Greeting ReadVers
    for ((i = 0; i < 260; i++)); do printf 'WriteMem 0x%04X 64\n' $((i * 64)); done
    printf '%s\n' "ReadCheck 0x40FF" "WriteVers $version" ReadVers Reset
)
if ! diff <(echo "$expected") <(requests) >"$out/wire.diff"; then
    head -n 20 "$out/wire.diff" >&2
    fail "the device received other requests than an upload makes"
fi
# The release's own bytes: its greeting, and its marker after the version in the record.
[ "$(payload_of Greeting)" = "$greeting" ] || fail "the greeting was $(payload_of Greeting), not $greeting"
major=${version%.*} minor=${version#*.}
record=$(printf '03 03 FD 00 %02X %02X %s' "$major" "$minor" "$marker")
[ "$(payload_of "WriteVers $version")" = "$record" ] \
    || fail "the record was $(payload_of "WriteVers $version"), not $record"
echo "e2e: upload through the window passed; screenshots in $out"
